package com.quarnel.android.vistrel;

/**
 * Measures how the camera moved between consecutive grey preview frames: the vision gyro.
 *
 * <p>Frames are byte arrays whose first {@code width * height} bytes are the luminance plane,
 * rows of {@code width} bytes without gaps; longer arrays (a whole NV21 frame) are fine. Each
 * frame from the second on is aligned with the one before it, and {@link #obtainTransform} hands
 * out the motion as a 3 x 3 matrix, row by row, in full-resolution pixels: a rotation and a
 * translation, last row (0, 0, 1). The identity comes back until a second frame has been seen.
 * A frame of another size than the one before starts over: it is kept for the next frame, and the
 * last transform stays.
 *
 * <p>The native gyro is reached through a handle of the library's handle table (not an address);
 * 0 means none. A released object, a stale or made-up handle, a null or too short array, or a
 * width or height of 0 or less is ignored: a frame is not used, and a transform array shorter
 * than 9 floats is left as it is. No method throws.
 *
 * <p>{@link #setRefine} turns on a refined alignment, for hand-held or fast motion (16 pixels or
 * more a frame at 640 x 480, or turns of a degree or more): finer, and it follows motion the plain
 * gyro loses, at 2 to 4 times the time per frame. Off, as a new gyro starts, the results are
 * those of the plain gyro.
 *
 * <p>The object is {@link AutoCloseable}: {@link #close} is {@link #release}, so a gyro can be
 * held in a try-with-resources statement.
 *
 * <p>Not thread-safe, and all gyros share the native alignment settings (the NEON switch and the
 * draw box) without a lock: call them from one thread.
 */
public final class VisionGyro implements AutoCloseable {
  static {
    System.loadLibrary("vistrel_clientvision");
  }

  /** Floats in a transform: a 3 x 3 matrix, row by row. */
  public static final int TRANSFORM_SIZE = 9;

  /** Handle of the native gyro, 0 when there is none. */
  private int nativeHandle;

  /** Creates a gyro; when the native side cannot make one, every call is neutral. */
  public VisionGyro() {
    nativeHandle = constructNative();
  }

  /** The handle the natives are called with (0 when there is none). */
  int handle() {
    return nativeHandle;
  }

  /** True while the object holds a native gyro. */
  public boolean hasNativeGyro() {
    return nativeHandle != 0;
  }

  /** Feeds the next frame: {@code width * height} luminance bytes at the start of {@code frame}. */
  public void nextFrame(byte[] frame, int width, int height) {
    nextFrameNative(nativeHandle, frame, width, height);
  }

  /**
   * Writes the motion between the last two frames into {@code transform[0..8]}, row by row. It
   * maps a pixel position of the previous frame to the same scene point's position in the latest
   * one, both measured from the top-left pixel or, with {@code relativeToCenter}, from the image
   * centre. An array shorter than 9 floats is left unchanged.
   */
  public void obtainTransform(float[] transform, boolean relativeToCenter) {
    obtainVgTransformNative(nativeHandle, transform, relativeToCenter);
  }

  /** The motion between the last two frames as a new array of 9 floats (see obtainTransform). */
  public float[] getTransform(boolean relativeToCenter) {
    float[] transform = new float[TRANSFORM_SIZE];
    obtainTransform(transform, relativeToCenter);
    return transform;
  }

  /**
   * Turns the refined alignment on or off, from the next frame on; the last transform stays.
   * Refined, the frames are reduced half as much (80 x 60 from 640 x 480) and aligned coarse to
   * fine over those copies and their halves, each level stepping until the motion settles. The
   * change of reduction makes the next frame start over, as a frame of another size does.
   * Neutral without a native gyro.
   */
  public void setRefine(boolean refine) {
    setRefineNative(nativeHandle, refine);
  }

  /** Frees the native gyro; later calls are neutral. Safe to call more than once. */
  public void release() {
    int handle = nativeHandle;
    nativeHandle = 0;
    destroyNative(handle);
  }

  /**
   * The same as {@link #release}: frees the native gyro; later calls are neutral. Safe to call
   * more than once and after {@code release}.
   */
  @Override
  public void close() {
    release();
  }

  /** A new native gyro: its handle, or 0 when none could be made. */
  public static native int constructNative();

  /**
   * Feeds a frame to the gyro of {@code handle}. Ignored for a handle without a gyro, a null
   * frame, a width or height below 1 or above 16384, more than 2^26 pixels, or a frame shorter
   * than {@code width * height}.
   */
  public static native void nextFrameNative(int handle, byte[] frame, int width, int height);

  /**
   * Writes the gyro's last transform into {@code transform[0..8]}; the identity for a handle
   * without a gyro. Nothing is written into a null array or one shorter than 9 floats.
   */
  public static native void obtainVgTransformNative(
      int handle, float[] transform, boolean relativeToCenter);

  /** Sets the refined alignment of the gyro of {@code handle}; a handle without a gyro is ignored. */
  public static native void setRefineNative(int handle, boolean refine);

  /** Frees the gyro of {@code handle}; a handle without a gyro is ignored. */
  public static native void destroyNative(int handle);
}
