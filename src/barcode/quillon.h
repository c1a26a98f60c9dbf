// The barcode recognizer's single entry point.
#ifndef VISTREL_BARCODE_QUILLON_H_
#define VISTREL_BARCODE_QUILLON_H_

#include "barcode/result.h"

namespace quillon {

class Quillon {
 public:
  // Recognizes one grey frame of width × height bytes, rows without padding.
  // result holds the first symbol found, or is cleared. Stateless: calls on
  // different threads may run at once.
  static void Recognize(int width, int height, unsigned char* data, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_QUILLON_H_
