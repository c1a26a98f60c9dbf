package com.quarnel.android.vistrel.camera;

import java.util.Arrays;

/**
 * A barcode that {@link BarcodeScanner#scan} found: its format, its text and the points where the
 * recognizer saw it.
 *
 * <p>The points are positions in pixels of the frame, in the order the recognizer gives them:
 *
 * <ul>
 *   <li>one-dimensional symbols (EAN, UPC, Code 39/93/128, ITF, Codabar): two points per scan line
 *       that read the symbol, where the line enters and leaves it (as each reader measures the
 *       ends: Codabar's left point, for one, is its first data character); for a symbol standing
 *       upright, read along the frame's columns, the two points of a column lie on that column.
 *   <li>QR Code: the four corners of the symbol (bottom left, top left, top right, bottom right),
 *       the centres of the bottom-left, top-left and top-right finder patterns, the estimated
 *       bottom-right point and, when one was found, the alignment pattern's centre: 8 or 9 points.
 *   <li>Data Matrix: the four corners that the detector found; for a symbol held upright bottom
 *       right, bottom left, top left, top right.
 * </ul>
 *
 * <p>Immutable; made by the native library.
 */
public final class ScanResult {
  private final BarcodeFormat format;
  private final String text;
  private final float[] points;

  /** Called by the native library with the format's name and the points as x, y pairs. */
  ScanResult(String format, String text, float[] points) {
    this.format = BarcodeFormat.valueOf(format);
    this.text = text;
    this.points = points;
  }

  /** The symbology. */
  public BarcodeFormat getFormat() {
    return format;
  }

  /** The decoded text, never empty; the same text that {@code quillonDetect} reports. */
  public String getText() {
    return text;
  }

  /** The number of points. */
  public int getPointCount() {
    return points.length / 2;
  }

  /** A copy of the points: x and y of the first, then of the second, and so on. */
  public float[] getPoints() {
    return points.clone();
  }

  @Override
  public String toString() {
    return format + " \"" + text + "\" " + Arrays.toString(points);
  }
}
