package com.quarnel.android.vistrel;

/**
 * The text of the last barcode that {@code BarcodeScanner.quillonDetect} reported.
 * The native side reads and writes only {@link #info}.
 */
public class Barcode {
  /** Text of the last barcode reported; null until the first one. */
  public String info;

  public Barcode() {}

  public Barcode(String info) {
    this.info = info;
  }
}
