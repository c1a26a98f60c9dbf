// Constant tables of the QR Code symbol structure (ISO/IEC 18004).
#ifndef VISTREL_BARCODE_QRCODE_QR_VERSION_TABLES_H_
#define VISTREL_BARCODE_QRCODE_QR_VERSION_TABLES_H_

namespace quillon {
namespace qrcode {

// Row/column coordinates of the alignment-pattern centres per version
// (index = version - 1), each row ending at the first 0.
extern const int kAlignmentCentres[40][7];

// Error-correction characteristics per version (index = version - 1): for
// L, M, Q and H in this order five ints: ecPerBlock, blockCount1,
// dataPerBlock1, blockCount2, dataPerBlock2 (blockCount2 0 when the level
// has one block size).
extern const int kEcCharacteristics[40][20];

// 18-bit version-information words for versions 7..40, then 0.
extern const int kVersionInformation[35];

// {masked 15-bit format word, 5-bit format data} for data 0..31, then {0, 0}.
extern const int kFormatInformation[33][2];

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_QR_VERSION_TABLES_H_
