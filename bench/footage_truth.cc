/*
 * Parses tab-separated target lists and keyframe files into one truth box per frame, and finds the
 * image file of a frame. A FootageTarget filled by ReadTargets supplies the file name and frame
 * range that ReadTruth needs; its clip and a frame number in that range suit FramePath. The
 * functions share no state. The two readers stop at the first bad line and put the path, with the
 * line number where there is one, in *error.
 */
#include "footage_truth.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace vistrel_bench {
namespace {

bool Exists(const std::string& path) {
  std::ifstream in(path);
  return in.good();
}

// Empty fields between tabs are kept, so columns stay in place, but a tab at the very end adds no
// empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool ParseInt(const std::string& text, int* value) {
  try {
    size_t used = 0;
    *value = std::stoi(text, &used);
    // stoi stops at the first non-digit, so "12x" parses as 12 with used == 2; comparing with the
    // length of 3 rejects it.
    return used == text.size();
  } catch (...) {
    return false;
  }
}

}  // namespace

bool ReadTargets(const std::string& targets_dir, std::vector<FootageTarget>* targets,
                 std::string* error) {
  const std::string path = targets_dir + "/targets.tsv";
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  targets->clear();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    FootageTarget target;
    // The size test comes first because it guards f[2] and f[3]. A range needs at least two
    // frames, since last must exceed first; fields after the fifth are ignored.
    if (f.size() < 5 || !ParseInt(f[2], &target.first) || !ParseInt(f[3], &target.last) ||
        target.first < 0 || target.last <= target.first) {
      *error = path + ":" + std::to_string(number) + ": not TARGET CLIP FIRST LAST TRUTH";
      return false;
    }
    target.name = f[0];
    target.clip = f[1];
    target.truth_file = f[4];
    targets->push_back(target);
  }
  if (targets->empty()) {
    *error = path + ": no targets";
    return false;
  }
  return true;
}

bool ReadTruth(const std::string& targets_dir, const FootageTarget& target,
               std::vector<TruthBox>* truth, std::string* error) {
  const std::string path = targets_dir + "/truth/" + target.truth_file;
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::map<int, TruthBox> keys;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int frame = 0;
    // Read as text because this column holds either a number or "-".
    std::string first;
    TruthBox key;
    bool ok = static_cast<bool>(fields >> frame >> first);
    if (ok && first != "-") {
      float l = 0, t = 0, r = 0, b = 0;
      std::istringstream left(first);
      ok = static_cast<bool>(left >> l) && static_cast<bool>(fields >> t >> r >> b) && l < r &&
           t < b;
      key.visible = true;
      key.box = vistrel::BoundingBox(l, t, r, b);
    }
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": not FRAME L T R B or FRAME -";
      return false;
    }
    // The map sorts by frame, so keyframes may come in any order; a repeated frame keeps its last
    // line.
    keys[frame] = key;
  }
  truth->clear();
  for (int frame = target.first; frame <= target.last; ++frame) {
    // First keyframe at or after the frame.
    auto after = keys.lower_bound(frame);
    if (after == keys.end()) {
      *error = path + ": no keyframe at or after frame " + std::to_string(frame);
      return false;
    }
    if (after->first == frame) {
      truth->push_back(after->second);
      continue;
    }
    // Guards std::prev below, which must not step back from begin().
    if (after == keys.begin()) {
      *error = path + ": no keyframe before frame " + std::to_string(frame);
      return false;
    }
    auto before = std::prev(after);
    TruthBox box;
    if (before->second.visible && after->second.visible) {
      // With keyframes at 10 and 20, frame 13 gives s = 0.3; left edges 100 and 140 then give 112.
      const float s = static_cast<float>(frame - before->first) /
                      static_cast<float>(after->first - before->first);
      const vistrel::BoundingBox& a = before->second.box;
      const vistrel::BoundingBox& b = after->second.box;
      box.visible = true;
      box.box = vistrel::BoundingBox(a.left_ + s * (b.left_ - a.left_),
                                     a.top_ + s * (b.top_ - a.top_),
                                     a.right_ + s * (b.right_ - a.right_),
                                     a.bottom_ + s * (b.bottom_ - a.bottom_));
    }
    truth->push_back(box);
  }
  return true;
}

std::string FramePath(const std::string& clips_dir, const std::string& clip, int index) {
  char name[32];
  // Pads to at least four digits: 7 gives /f0007, 12345 gives /f12345.
  std::snprintf(name, sizeof(name), "/f%04d", index);
  const std::string stem = clips_dir + "/" + clip + name;
  if (Exists(stem + ".png")) return stem + ".png";
  if (Exists(stem + ".pgm")) return stem + ".pgm";
  return std::string();
}

}  // namespace vistrel_bench
