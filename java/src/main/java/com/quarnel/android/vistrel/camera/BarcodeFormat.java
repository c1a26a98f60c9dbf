package com.quarnel.android.vistrel.camera;

/** The symbologies the recognizer reads, named as the native library names them. */
public enum BarcodeFormat {
  CODABAR,
  CODE_39,
  CODE_93,
  CODE_128,
  DATA_MATRIX,
  EAN_8,
  EAN_13,
  ITF,
  QR_CODE,
  UPC_A,
  UPC_E,
}
