package com.quarnel.android.vistrel.camera;

/**
 * Conversions of camera preview frames: NV21 to rotated ARGB for display, ARGB back to NV21, a
 * half-size NV21 frame, and a test for an all-zero frame.
 *
 * <p>An NV21 frame of {@code width x height} (both even) is a byte array of {@code width * height}
 * luminance bytes followed by {@code height / 2} chroma rows of {@code width} bytes, each row
 * holding {@code width / 2} pairs V, U that cover a 2 x 2 block of luminance. An ARGB image is an
 * int array of {@code width * height} pixels {@code 0xAARRGGBB}, row after row.
 *
 * <p>The methods keep no state and may be called from several threads at once. Bad input (a null
 * array, a size that is not positive, an odd size where NV21 needs an even one, an array shorter
 * than its frame) makes a call return at once: the output array is left exactly as it was. Arrays
 * longer than their frames are fine; only their leading part is read or written.
 */
public final class PreviewFrame {
  static {
    System.loadLibrary("vistrel_clientvision");
  }

  private PreviewFrame() {}

  /**
   * Converts the NV21 frame {@code yuv} of {@code width x height} into {@code argb}, turned by
   * {@code rotation}: 90 a quarter counter-clockwise and 270 a quarter clockwise (both give an
   * image {@code height} pixels wide and {@code width} high), 180 half a turn; any other value
   * leaves the image unrotated. Alpha is 0xFF; the colours follow ITU-R BT.601 video range.
   */
  public static native void convertYuvToRotatedARGB8888(
      byte[] yuv, int[] argb, int width, int height, int rotation);

  /**
   * Converts {@code argb}, {@code width x height} pixels (alpha ignored), into the NV21 frame
   * {@code yuv}; each chroma pair is taken from the mean colour of its 2 x 2 block.
   */
  public static native void convertARGB8888ToYuv(int[] argb, byte[] yuv, int width, int height);

  /**
   * Writes {@code destination}, an NV21 frame of {@code width x height}, as the 2 x 2 means
   * (truncated) of {@code source}, an NV21 frame of {@code 2 * width x 2 * height}.
   */
  public static native void downsampleYuvFrameByHalf(
      byte[] source, byte[] destination, int width, int height);

  /**
   * Returns true when the luminance plane, the first {@code width * height} bytes of {@code
   * frame}, is all zero; the chroma bytes are not looked at. A null or too short frame, or a size
   * that is not positive, gives false.
   */
  public static native boolean isEmpty(byte[] frame, int width, int height);
}
