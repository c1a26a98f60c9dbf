// The targets of the real-footage benchmark and their hand-drawn truth.
//   targets.tsv   one target a line: name, clip, first frame, last frame,
//                 truth file (in truth/), what it tests; tab separated,
//                 '#' starts a comment line
//   truth/*.tsv   keyframes FRAME L T R B, or FRAME - when the target is
//                 out of view; frames between two keyframes are linear
//                 interpolations of their boxes (none when either is out
//                 of view: the target is out of view up to the next
//                 keyframe with a box)
// Frames are clip/fNNNN.png (or .pgm) in the clips folder, numbered from 0.
#ifndef VISTREL_BENCH_FOOTAGE_TRUTH_H_
#define VISTREL_BENCH_FOOTAGE_TRUTH_H_

#include <string>
#include <vector>

#include "foundation/geometry.h"

namespace vistrel_bench {

struct FootageTarget {
  std::string name;
  std::string clip;
  int first = 0;
  int last = 0;
  std::string truth_file;
};

// The truth box of one frame; visible is false out of view.
struct TruthBox {
  bool visible = false;
  vistrel::BoundingBox box;
};

// The targets listed in targets_dir/targets.tsv; false with a reason.
bool ReadTargets(const std::string& targets_dir, std::vector<FootageTarget>* targets,
                 std::string* error);

// The truth of frames target.first ... target.last (index 0 is the first
// frame) from targets_dir/truth/<truth file>; false with a reason, also
// when a frame of the range has no keyframe at or before and after it.
bool ReadTruth(const std::string& targets_dir, const FootageTarget& target,
               std::vector<TruthBox>* truth, std::string* error);

// The path of frame index of the clip: fNNNN.png, or fNNNN.pgm when only
// that exists; empty when neither does.
std::string FramePath(const std::string& clips_dir, const std::string& clip, int index);

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_FOOTAGE_TRUTH_H_
