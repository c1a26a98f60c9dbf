package com.quarnel.android.vistrel.camera;

import com.quarnel.android.vistrel.Barcode;

/** Finds barcodes in camera preview frames. */
public final class BarcodeScanner {
  static {
    System.loadLibrary("vistrel_clientvision");
  }

  private BarcodeScanner() {}

  /**
   * Looks for a barcode in the luminance plane at the start of {@code frame}:
   * {@code width * height} bytes, rows of {@code width} bytes without gaps.
   *
   * @return true exactly when a barcode was found whose text differs from
   *     {@code barcode.info}; that text is then stored in {@code barcode.info}.
   *     The same text again returns false and leaves the field's String as it
   *     is. A frame without a barcode, a null or too short frame, a
   *     non-positive size or a null {@code barcode} return false and change
   *     nothing.
   */
  public static native boolean quillonDetect(byte[] frame, int width, int height, Barcode barcode);

  /**
   * Looks for a barcode in the luminance plane at the start of {@code frame}, as {@link
   * #quillonDetect} does, and returns what was found. Unlike {@code quillonDetect} it keeps no
   * state: the same code in successive frames is returned each time. Several threads may scan at
   * once.
   *
   * @return the format, text and points of the barcode found, or null when the frame holds none.
   *     A null or too short frame or a non-positive size also return null.
   */
  public static native ScanResult scan(byte[] frame, int width, int height);
}
