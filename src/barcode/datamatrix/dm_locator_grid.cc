#include "barcode/datamatrix/dm_locator_grid.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "barcode/common/perspective_transform.h"
#include "barcode/datamatrix/dm_locator_strict_decode.h"
#include "barcode/datamatrix/dm_version_tables.h"

namespace quillon {
namespace datamatrix {

namespace {

// Least share of the finder and timing modules that must read as drawn.
const float kMinPatternScore = 0.8f;
// Least solidity of a side taken for the solid L.
const float kMinSolidSide = 0.55f;
// At most this many sizes and orientations go to the decoder.
const int kMaxDecodes = 4;
// Least pattern score of a trial worth widening when it does not decode.
const float kMinWidenScore = 0.9f;
// Smallest module and the largest ratio of the two module pitches.
const float kMinModule = 1.4f;
const float kMaxPitchRatio = 1.6f;

// Module values through a grid-to-image map: the mean of five points around
// each module centre, inverted for light-on-dark symbols so that ink is
// always low.
class ModuleReader {
 public:
  ModuleReader(const Pix& grey, const PerspectiveTransform& t, bool dark_is_ink)
      : grey_(grey), t_(t), dark_is_ink_(dark_is_ink) {}

  // points: 5 for the mean around the centre, 1 for the centre alone.
  float Value(int column, int row, int points = 5) const {
    static const float kOffsets[5][2] = {{0, 0}, {-0.22f, -0.22f}, {0.22f, -0.22f},
                                         {0.22f, 0.22f}, {-0.22f, 0.22f}};
    float sum = 0;
    for (int i = 0; i < points; ++i) {
      const float* o = kOffsets[i];
      const float u = column + 0.5f + o[0], v = row + 0.5f + o[1];
      const float w = t_.a13 * u + t_.a23 * v + t_.a33;
      if (!(w > 1e-6f || w < -1e-6f)) return 128;
      const float x = (t_.a11 * u + t_.a21 * v + t_.a31) / w;
      const float y = (t_.a12 * u + t_.a22 * v + t_.a32) / w;
      sum += GreyAt(grey_, x, y);
    }
    const float mean = sum / points;
    return dark_is_ink_ ? mean : 255 - mean;
  }

 private:
  const Pix& grey_;
  const PerspectiveTransform& t_;
  bool dark_is_ink_;
};

struct Trial {
  int orientation = 0;
  int columns = 0;
  int rows = 0;
  float score = 0;
  float threshold = 0;
  PerspectiveTransform transform;
};

// Finder and timing modules against the drawn pattern: column 0 and the
// bottom row dark, the top row and the right column alternating from the
// solid corners.
bool ScorePattern(const ModuleReader& reader, int columns, int rows, float* score,
                  float* threshold) {
  std::vector<float> values;
  std::vector<unsigned char> dark;
  auto add = [&](int c, int r, bool d) {
    values.push_back(reader.Value(c, r, 1));
    dark.push_back(d);
  };
  for (int r = 0; r < rows; ++r) add(0, r, true);
  for (int c = 1; c < columns; ++c) add(c, rows - 1, true);
  for (int c = 1; c < columns; ++c) add(c, 0, c % 2 == 0);
  for (int r = 1; r < rows - 1; ++r) add(columns - 1, r, r % 2 == 1);
  double darkSum = 0, lightSum = 0;
  int darkCount = 0, lightCount = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (dark[i]) {
      darkSum += values[i];
      ++darkCount;
    } else {
      lightSum += values[i];
      ++lightCount;
    }
  }
  if (darkCount == 0 || lightCount == 0) return false;
  const float darkMean = static_cast<float>(darkSum / darkCount);
  const float lightMean = static_cast<float>(lightSum / lightCount);
  if (lightMean - darkMean < 10) return false;
  *threshold = (darkMean + lightMean) / 2;
  int match = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if ((values[i] < *threshold) == (dark[i] != 0)) ++match;
  *score = static_cast<float>(match) / static_cast<float>(values.size());
  return true;
}

// Two readings of the sampled modules: against the threshold between the
// finder's and the timing's levels, then against a threshold drawn halfway
// towards the mean of the eight neighbours, which keeps a lone module that
// defocus has washed out on its side.
bool DecodeTrial(const Pix& grey, const Trial& trial, bool dark_is_ink, Result* result) {
  const ModuleReader reader(grey, trial.transform, dark_is_ink);
  const int columns = trial.columns, rows = trial.rows;
  std::vector<float> values(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      values[static_cast<size_t>(r) * columns + c] = reader.Value(c, r);
  std::vector<unsigned char> bits(values.size());
  for (size_t i = 0; i < values.size(); ++i) bits[i] = values[i] < trial.threshold;
  if (StrictDecode::Decode(bits, columns, rows, result)) return true;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      float sum = 0;
      int count = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = c + dc;
          if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= rows || cc >= columns) continue;
          sum += values[static_cast<size_t>(rr) * columns + cc];
          ++count;
        }
      const float local = count > 0 ? sum / count : trial.threshold;
      const size_t i = static_cast<size_t>(r) * columns + c;
      bits[i] = values[i] < (trial.threshold + local) / 2;
    }
  return StrictDecode::Decode(bits, columns, rows, result);
}

// The trial's map with its top (timing) side moved out by `top` modules and
// its right (timing) side by `right`: defocus narrows the lone timing
// modules, so the fitted timing sides tend to lie a little inside.
bool Widened(const Trial& trial, float top, float right, Trial* out) {
  const PerspectiveTransform& t = trial.transform;
  const float c = static_cast<float>(trial.columns), r = static_cast<float>(trial.rows);
  std::vector<float> p = {0, -top, c + right, -top, c + right, r, 0, r};
  if (!t.TransformPoints(&p)) return false;
  *out = trial;
  return PerspectiveTransform::QuadrilateralToQuadrilateral(0, 0, c, 0, c, r, 0, r, p[0], p[1], p[2],
                                                            p[3], p[4], p[5], p[6], p[7],
                                                            &out->transform);
}

}  // namespace

bool LocatorGrid::Read(const Pix& grey, const FittedQuad& fitted, bool dark_is_ink,
                       Result* result) {
  std::vector<Trial> trials;
  for (int k = 0; k < 4; ++k) {
    const Vec2 tl = fitted.quad.corner[k], tr = fitted.quad.corner[(k + 1) % 4];
    const Vec2 br = fitted.quad.corner[(k + 2) % 4], bl = fitted.quad.corner[(k + 3) % 4];
    if (fitted.solidity[(k + 3) % 4] < kMinSolidSide || fitted.solidity[(k + 2) % 4] < kMinSolidSide)
      continue;
    const float across = (Length(tr - tl) + Length(br - bl)) / 2;
    const float down = (Length(bl - tl) + Length(br - tr)) / 2;
    for (int i = 0; i < kDmSizeCount; ++i) {
      const int rows = kDmSizeTable[i][0], columns = kDmSizeTable[i][1];
      const float mc = across / columns, mr = down / rows;
      if (std::min(mc, mr) < kMinModule || std::max(mc, mr) > kMaxPitchRatio * std::min(mc, mr))
        continue;
      Trial trial;
      trial.orientation = k;
      trial.columns = columns;
      trial.rows = rows;
      if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
              0, 0, static_cast<float>(columns), 0, static_cast<float>(columns),
              static_cast<float>(rows), 0, static_cast<float>(rows), tl.x, tl.y, tr.x, tr.y, br.x,
              br.y, bl.x, bl.y, &trial.transform))
        continue;
      const ModuleReader reader(grey, trial.transform, dark_is_ink);
      if (!ScorePattern(reader, columns, rows, &trial.score, &trial.threshold)) continue;
      if (trial.score < kMinPatternScore) continue;
      trials.push_back(trial);
    }
  }
  std::stable_sort(trials.begin(), trials.end(),
                   [](const Trial& a, const Trial& b) { return a.score > b.score; });
  const int attempts = std::min(kMaxDecodes, static_cast<int>(trials.size()));
  int decoded = -1;
  for (int i = 0; i < attempts && decoded < 0; ++i)
    if (DecodeTrial(grey, trials[i], dark_is_ink, result)) decoded = i;
  // A near-perfect pattern that did not decode: the timing sides widened
  // by a fraction of a module.
  if (decoded < 0 && !trials.empty() && trials[0].score >= kMinWidenScore) {
    static const float kWiden[][2] = {{0.15f, 0.15f}, {0.3f, 0.3f}, {0.15f, 0}, {0, 0.15f},
                                      {0.3f, 0.15f}, {0.15f, 0.3f}};
    for (const auto& w : kWiden) {
      Trial wide;
      if (!Widened(trials[0], w[0], w[1], &wide)) continue;
      const ModuleReader reader(grey, wide.transform, dark_is_ink);
      if (!ScorePattern(reader, wide.columns, wide.rows, &wide.score, &wide.threshold)) continue;
      if (wide.score < kMinPatternScore) continue;
      if (DecodeTrial(grey, wide, dark_is_ink, result)) {
        trials[0] = wide;
        decoded = 0;
        break;
      }
    }
  }
  if (decoded < 0) return false;
  const Trial& trial = trials[decoded];
  // The corners in the order the recognizer reports for Data Matrix:
  // bottom right, bottom left (the solid corner), top left, top right.
  const float c = static_cast<float>(trial.columns), r = static_cast<float>(trial.rows);
  std::vector<float> p = {c, r, 0, r, 0, 0, c, 0};
  trial.transform.TransformPoints(&p);
  result->points.clear();
  for (int j = 0; j < 4; ++j) result->points.push_back({p[2 * j], p[2 * j + 1]});
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
