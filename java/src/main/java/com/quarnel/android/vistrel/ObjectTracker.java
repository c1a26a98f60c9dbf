package com.quarnel.android.vistrel;

/**
 * Follows registered objects (targets) through a stream of grey camera frames of one size.
 *
 * <p>Frames are byte arrays of {@code width * height} luminance bytes, rows of {@code width} bytes
 * without gaps; longer arrays (a whole NV21 frame) are fine. Sizes run from 16 to 16384 pixels a
 * side, at most 2^26 pixels. Boxes are four floats left, top, right, bottom in pixels of the
 * frame; a box may reach beyond the frame, but a coordinate that is not finite or beyond
 * +-65536 makes a call do nothing. Timestamps are only compared and copied.
 *
 * <p>The native tracker is reached through {@link #nativeObjectTracker}, a handle (not an
 * address); 0 means none. A released object, a stale or made-up handle, a null or too short
 * array, a null or unregistered id all give the neutral result: nothing done, output arrays
 * unchanged, 0, false or an empty array. No method throws.
 *
 * <p>The object is {@link AutoCloseable}: {@link #close} is {@link #release}, so a tracker can be
 * held in a try-with-resources statement.
 *
 * <p>Not thread-safe: call one tracker from one thread at a time.
 */
public final class ObjectTracker implements AutoCloseable {
  static {
    System.loadLibrary("vistrel_clientvision");
  }

  /** Handle of the native tracker, 0 when there is none. Read and written by the native code. */
  private int nativeObjectTracker;

  /** Creates a tracker for frames of {@code width x height} pixels. */
  public ObjectTracker(int width, int height) {
    initNative(width, height);
  }

  /** True while the object holds a native tracker. */
  public boolean hasNativeTracker() {
    return nativeObjectTracker != 0;
  }

  /** Frees the native tracker; later calls are neutral. Safe to call more than once. */
  public void release() {
    releaseMemoryNative();
  }

  /**
   * The same as {@link #release}: frees the native tracker; later calls are neutral. Safe to call
   * more than once and after {@code release}.
   */
  @Override
  public void close() {
    release();
  }

  /**
   * Switches the robust mode on or off; it takes effect from the next frame. The robust mode is
   * made for real camera footage (small or plain targets, fast swings with motion blur, damaged
   * frames): it follows every point coarse to fine and checks it backwards, moves a box with the
   * points inside it, keeps the box through a frame in which they mostly fail, and counts a target
   * whose box has left the frame as not visible. A new tracker runs in the plain mode; {@link
   * #initNative} starts a new tracker in the plain mode. Without a native tracker nothing happens.
   */
  public void setRobust(boolean robust) {
    setRobustNative(robust);
  }

  /** True when the tracker runs in its robust mode; false without a native tracker. */
  public boolean isRobust() {
    return isRobustNative();
  }

  /** The native side of {@link #setRobust}. */
  public native void setRobustNative(boolean robust);

  /** The native side of {@link #isRobust}. */
  public native boolean isRobustNative();

  /**
   * Creates the native tracker for frames of {@code width x height}, releasing one held before. A
   * size out of range leaves the object without a tracker.
   */
  public native void initNative(int width, int height);

  /**
   * Feeds the next frame with its timestamp. {@code motionPrior}, when it holds at least 6 floats,
   * is a 2 x 3 affine matrix (row by row) predicting where points of the previous frame lie in this
   * one; null or a shorter array means no prior.
   */
  public native void nextFrameNative(byte[] frame, long timestamp, float[] motionPrior);

  /** Frees the native tracker, if any, and clears the handle. */
  public native void releaseMemoryNative();

  /**
   * Seven floats per feature of the newest frame step (only those followed successfully when
   * {@code onlyFound}): first-frame x, y, +1 found or -1 lost, second-frame x, y, score, type.
   * Empty before the second frame.
   */
  public native float[] getFeaturesNative(boolean onlyFound);

  /**
   * Eight bytes per successfully followed feature of the newest frame step: first-frame x, y,
   * second-frame x, y, each multiplied by {@code scale}, in 1/32 pixel, as unsigned 16-bit values
   * stored low byte first. Empty before the second frame.
   */
  public native byte[] getFeaturesPacked(float scale);

  /**
   * Writes into {@code out[0..3]} the box of the frame at {@code timestamp}, carried to the newest
   * frame.
   */
  public native void getCurrentPositionNative(
      long timestamp, float left, float top, float right, float bottom, float[] out);

  /** A drawing hook that draws nothing; the two ints are ignored. */
  public native void drawNative(int first, int second, boolean flag);

  /** Forgets the target. */
  public native void forgetNative(String id);

  /**
   * Adds the appearance of the box in {@code frame} (a full frame, not necessarily the last one
   * fed) to the target {@code id}, which is created at that box when new.
   */
  public native void registerAppearanceInFrameNative(
      String id, float left, float top, float right, float bottom, byte[] frame);

  /**
   * Tells the tracker that target {@code id} was at the box in the frame of {@code timestamp}; the
   * box is carried to the newest frame and becomes the target's position.
   */
  public native void setPreviousPositionNative(
      String id, float left, float top, float right, float bottom, long timestamp);

  /** The target's latest appearance correlation (1 is a perfect match); 0 for an unknown id. */
  public native float getCurrentCorrelation(String id);

  /** Whether the target still counts as visible; false for an unknown id. */
  public native boolean isObjectVisible(String id);

  /** Writes the target's current box into {@code out[0..3]}. */
  public native void getTrackedPositionNative(String id, float[] out);
}
