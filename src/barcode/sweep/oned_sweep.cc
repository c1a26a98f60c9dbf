#include "barcode/sweep/oned_sweep.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "barcode/image_row.h"
#include "barcode/sweep/bar_region_finder.h"
#include "barcode/sweep/line_decoder.h"
#include "barcode/sweep/run_snap.h"
#include "barcode/sweep/scan_line.h"

namespace quillon {
namespace {

const int kMaxRegions = 8;
const int kLinesPerRegion = 10;
const int kMaxLinesPerRegion = 24;
// Samples of all lines of a frame up to 640x480; larger frames get more, up
// to four times as many.
const int kSampleBudget = 32000;
const int kMaxSamples = 2048;
const int kMaxStarts = 12;
// Lines are drawn past the bar-like cells by this share of their extent on
// each side (and at least two cells), so that quiet zones are on them.
const float kMargin = 0.35f;

// Lines that must agree before a symbol counts: two for symbologies whose
// check character is mandatory and strong, three for the rest.
int VotesNeeded(BarcodeFormat format) {
  switch (format) {
    case EAN_13:
    case UPC_A:
    case CODE_128:
    case CODE_93:
      return 2;
    default:
      return 3;
  }
}

struct Vote {
  BarcodeFormat format;
  std::string text;
  int lines;
  int last_line;
  std::vector<ResultPoint> points;
};

}  // namespace

void OnedSweep::Decode(const Pix& grey, Result* result) {
  result->Clear();
  if (grey.depth != 8 || grey.data == nullptr || grey.width < 2 || grey.height < 2) return;
  const std::vector<BarRegion> regions = BarRegionFinder::Find(grey, kMaxRegions);
  if (regions.empty()) return;
  const int cell = BarRegionFinder::CellSize(grey.width, grey.height);

  ScanLine line;
  ImageRow row;
  ImageRow snapped;
  LineDecoder decoder;
  std::vector<LineSymbol> symbols;
  std::vector<Vote> votes;
  int line_id = 0;
  int samples_drawn = 0;
  const long long area = static_cast<long long>(grey.width) * grey.height;
  const int sample_budget = static_cast<int>(
      kSampleBudget * std::min(4.0, std::max(1.0, area / (640.0 * 480.0))));
  for (const BarRegion& region : regions) {
    votes.clear();
    const float across = region.across_max - region.across_min;
    const float margin = std::max(2.0f * cell, kMargin * across);
    const float t0 = region.across_min - margin;
    const float t1 = region.across_max + margin;
    const float length = t1 - t0;
    const float step = std::max(0.5f, length / kMaxSamples);
    const float along = region.along_max - region.along_min;
    // Ten lines, or one every half cell on a region taller than that (text
    // beside a symbol joins its region when its strokes run the same way).
    int count = static_cast<int>(along / 3.0f);
    count = std::min(count, std::max(kLinesPerRegion, static_cast<int>(2 * along / cell)));
    count = std::min(kMaxLinesPerRegion, count);
    // Within the frame's budget of samples, which the best regions spend
    // first.
    const int per_line = static_cast<int>(length / step) + 1;
    count = std::min(count, (sample_budget - samples_drawn) / per_line);
    if (count < 1) break;
    samples_drawn += count * per_line;
    for (int k = 0; k < count; ++k) {
      // Evenly over the region's height, away from its ends.
      const float b = region.along_min + along * (k + 0.5f) / count;
      const float ox = region.cx - region.uy * b;
      const float oy = region.cy + region.ux * b;
      ++line_id;
      if (!line.Sample(grey, ox, oy, region.ux, region.uy, t0, t1, step, kMaxSamples)) continue;
      symbols.clear();
      // Edges, a threshold between the local extremes (each also with its
      // runs snapped to the narrow width), then edges of the sharpened
      // profile. The further readings only where a symbol could begin.
      int quiet = 0;
      if (line.Binarize(&row, false)) {
        const int q = decoder.Decode(row, kMaxStarts, &symbols);
        if (q > 0) {
          SnapRuns(row, &snapped);
          decoder.Decode(snapped, kMaxStarts, &symbols);
        }
        quiet += q;
      }
      if (line.BinarizeByEnvelope(&row)) {
        const int q = decoder.Decode(row, kMaxStarts, &symbols);
        if (q > 0) {
          SnapRuns(row, &snapped);
          decoder.Decode(snapped, kMaxStarts, &symbols);
        }
        quiet += q;
      }
      if (quiet > 0 && line.Binarize(&row, true)) decoder.Decode(row, kMaxStarts, &symbols);
      for (const LineSymbol& s : symbols) {
        auto it = std::find_if(votes.begin(), votes.end(), [&](const Vote& v) {
          return v.format == s.format && v.text == s.text;
        });
        if (it == votes.end()) {
          votes.push_back(Vote{s.format, s.text, 0, -1, {}});
          it = votes.end() - 1;
        }
        if (it->last_line == line_id) continue;
        it->last_line = line_id;
        ++it->lines;
        ResultPoint a, c;
        line.PointAt(s.begin, &a.x, &a.y);
        line.PointAt(s.end, &c.x, &c.y);
        it->points.push_back(a);
        it->points.push_back(c);
      }
    }
    // Stop at the first region that settles a symbol: enough lines agree,
    // and each line that read something else in the region must be
    // outweighed by two more that agree (neighbouring lines through a
    // blurred symbol tend to err alike).
    const Vote* best = nullptr;
    int rival = 0;
    for (const Vote& v : votes) {
      if (best == nullptr || v.lines > best->lines) {
        if (best != nullptr) rival = std::max(rival, best->lines);
        best = &v;
      } else {
        rival = std::max(rival, v.lines);
      }
    }
    const bool tie = best != nullptr && rival >= best->lines;
    if (best != nullptr && best->lines < VotesNeeded(best->format) + 2 * rival) best = nullptr;
    if (best != nullptr && !tie) {
      result->format = best->format;
      result->text = best->text;
      result->points = best->points;
      result->confidence = best->lines;
      return;
    }
  }
}

}  // namespace quillon
