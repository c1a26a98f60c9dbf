// Gesture detection by a sliding-window linear classifier over histograms
// of oriented gradients. The colour image is shrunk to five scales; at each
// scale a window of 6 x 8 cells (48 x 64 pixels) is scored at every cell
// position, positive windows become detections, sorted by score and thinned
// so that no two kept boxes overlap. The classifier's weights (an open hand,
// palm to the camera, fingers up) are built into the library.
//
// The types live in the global namespace. A detector keeps its scaled image
// and HOG buffers between calls: one thread at a time per detector.
#ifndef VISTREL_GESTURE_TAMSEL_GESTURE_DETECTOR_H_
#define VISTREL_GESTURE_TAMSEL_GESTURE_DETECTOR_H_

#include <vector>

#include "gesture/hog_extractor.h"

struct Size {
  int width = 0;
  int height = 0;
};

struct Detection {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  float score = 0.0f;

  // Highest score first.
  struct Comp {
    bool operator()(const Detection& a, const Detection& b) const { return a.score > b.score; }
  };
};

// Nearest-neighbour scaling of src's first three channels into a new
// 3-channel dst of size (dst's old data is freed when it owns it). A size
// <= 0, or one whose byte count does not fit an int, leaves dst empty; a src
// without pixels gives a black dst, and channels src lacks are zero.
void resize(const Mat& src, Mat& dst, const Size& size);

class TamselGestureDetector {
 public:
  // A detector with the built-in weights; path is not used (no file is
  // read). Owned by the caller.
  static TamselGestureDetector* Construct(const char* path);
  // A detector with the given model of PatchClassifier::kValues values
  // (null: the built-in one). Owned by the caller.
  static TamselGestureDetector* ConstructWithModel(const float* values);

  virtual ~TamselGestureDetector() = default;

  // format 1: 4 bytes a pixel, 2: 3 bytes a pixel (the first three bytes
  // are used); rows of width pixels without padding. Another format, null
  // pixels, a size <= 0 or one whose byte count does not fit an int is an
  // empty image: no window, false. True when a window at any scale scored
  // above 0. results (may be null) is cleared and receives the kept
  // detections in input pixels, best first (equal scores in scan order:
  // scale, x, y), none overlapping (touching counts): at most maxResults of
  // them, compared as unsigned (so a negative maxResults keeps all), and at
  // least one when there is any.
  virtual bool Detect(int format, const unsigned char* pixels, int width, int height,
                      int maxResults, std::vector<Detection>* results) = 0;
};

#endif  // VISTREL_GESTURE_TAMSEL_GESTURE_DETECTOR_H_
