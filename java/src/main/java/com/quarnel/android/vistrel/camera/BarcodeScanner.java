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
}
