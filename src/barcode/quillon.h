// The barcode recognizer's single entry point.
#ifndef VISTREL_BARCODE_QUILLON_H_
#define VISTREL_BARCODE_QUILLON_H_

#include "barcode/result.h"

namespace quillon {

class Quillon {
 public:
  // Recognizes one grey frame of width × height bytes, rows without padding.
  // result holds the first symbol found, or is cleared. Stateless: calls on
  // different threads may run at once. The frame is only read.
  static void Recognize(int width, int height, const unsigned char* data, Result* result);
  // A frame whose rows are stride bytes apart (a camera buffer with padded
  // rows; only the first width bytes of each row are read). Gives exactly
  // what the packed frame gives; a stride below the width, or a frame too
  // large to address, leaves result cleared.
  static void Recognize(int width, int height, const unsigned char* data, int stride,
                        Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_QUILLON_H_
