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
// Lines per region in the first round, which every region gets, within
// this share of the budget.
const int kFirstLines = 6;
const float kFirstShare = 0.5f;
// Lines per region in all, for regions where the first round found a start
// character: ten, or one every half cell on a taller region (text beside a
// symbol joins its region when its strokes run the same way), at most 24.
const int kLinesPerRegion = 10;
const int kMaxLinesPerRegion = 24;
// Lines on each side of the first round's most fruitful line, this many
// pixels apart, in the second round.
const int kCloseLines = 3;
const float kCloseStep = 4.0f;
// Samples per line: every half pixel, or fewer on lines so long that the
// modules of any symbol across them are a few pixels wide.
const int kMaxSamples = 2048;
const int kMaxStarts = 12;
// Samples of all lines of a frame up to 640x480; larger frames get more, up
// to four times as many.
const int kSampleBudget = 32000;
// Lines are drawn past the bar-like cells by this share of their extent on
// each side (and at least two cells), so that quiet zones are on them.
const float kMargin = 0.5f;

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

// A region with its scan geometry and what its lines have read so far.
struct RegionScan {
  BarRegion region;
  float t0, t1, step;
  int per_line;  // samples a line takes
  int starts;    // start characters seen on its lines
  std::vector<float> done;  // along-positions of the lines drawn
  float best_b;   // the line that read most (symbols, then start characters)
  int best_worth;
  std::vector<Vote> votes;
};

// Draws lines through the region and reads them, within the budget.
class Sweeper {
 public:
  Sweeper(const Pix& grey, int budget) : grey_(grey), budget_(budget) {}

  // Reads the line at along-position b of the region; false when the
  // budget (or the given part of it) is spent.
  bool ReadLine(RegionScan* scan, float b, float share);
  // The symbol the region settles, if any: enough lines agree, and each
  // line that read something else in the region is outweighed by two more
  // that agree (neighbouring lines through a blurred symbol tend to err
  // alike).
  static const Vote* Settled(const RegionScan& scan);

 private:

  const Pix& grey_;
  const int budget_;
  int spent_ = 0;
  int line_id_ = 0;
  ScanLine line_;
  ImageRow row_;
  ImageRow snapped_;
  LineDecoder decoder_;
  std::vector<LineSymbol> symbols_;
};

bool Sweeper::ReadLine(RegionScan* scan, float b, float share) {
  if (spent_ + scan->per_line > budget_ * share) return false;
  spent_ += scan->per_line;
  scan->done.push_back(b);
  const BarRegion& r = scan->region;
  const float ox = r.cx - r.uy * b;
  const float oy = r.cy + r.ux * b;
  ++line_id_;
  const int starts_before = scan->starts;
  if (!line_.Sample(grey_, ox, oy, r.ux, r.uy, scan->t0, scan->t1, scan->step, kMaxSamples)) {
    return true;
  }
  symbols_.clear();
  // Edges, then a threshold between the local extremes, each also with its
  // runs snapped to the narrow width where a symbol could begin; on a line
  // where a start character turned up, also the bars between the edges
  // measured by their ink, snapped (thin bars that blur has made as wide as
  // their neighbours).
  for (int method = 0; method < 2; ++method) {
    const bool ok = method == 0 ? line_.Binarize(&row_) : line_.BinarizeByEnvelope(&row_);
    if (!ok) continue;
    const LineDecoder::Tally t = decoder_.Decode(row_, kMaxStarts, &symbols_);
    if (t.quiet > 0) {
      SnapRuns(row_, &snapped_);
      scan->starts += decoder_.Decode(snapped_, kMaxStarts, &symbols_).starts;
    }
    scan->starts += t.starts;
  }
  if (scan->starts > starts_before && line_.BinarizeByInk(&row_)) {
    SnapRuns(row_, &snapped_);
    scan->starts += decoder_.Decode(snapped_, kMaxStarts, &symbols_).starts;
  }
  for (const LineSymbol& s : symbols_) {
    auto it = std::find_if(scan->votes.begin(), scan->votes.end(), [&](const Vote& v) {
      return v.format == s.format && v.text == s.text;
    });
    if (it == scan->votes.end()) {
      scan->votes.push_back(Vote{s.format, s.text, 0, -1, {}});
      it = scan->votes.end() - 1;
    }
    if (it->last_line == line_id_) continue;
    it->last_line = line_id_;
    ++it->lines;
    ResultPoint a, c;
    line_.PointAt(s.begin, &a.x, &a.y);
    line_.PointAt(s.end, &c.x, &c.y);
    it->points.push_back(a);
    it->points.push_back(c);
  }
  const int worth = 1000 * static_cast<int>(symbols_.size()) + scan->starts - starts_before;
  if (worth > scan->best_worth) {
    scan->best_worth = worth;
    scan->best_b = b;
  }
  return true;
}

const Vote* Sweeper::Settled(const RegionScan& scan) {
  const Vote* best = nullptr;
  int rival = 0;
  for (const Vote& v : scan.votes) {
    if (best == nullptr || v.lines > best->lines) {
      if (best != nullptr) rival = std::max(rival, best->lines);
      best = &v;
    } else {
      rival = std::max(rival, v.lines);
    }
  }
  if (best == nullptr || rival >= best->lines) return nullptr;
  if (best->lines < VotesNeeded(best->format) + 2 * rival) return nullptr;
  return best;
}

// Narrows [t0, t1] to the positions along the region's lines (at its
// along-extent's ends and middle) that lie inside the frame; unchanged when
// none of them enters it.
void ClipToFrame(const Pix& grey, const BarRegion& r, float* t0, float* t1) {
  const float w = static_cast<float>(grey.width - 1), h = static_cast<float>(grey.height - 1);
  float lo = 1e30f, hi = -1e30f;
  for (float b : {r.along_min, 0.5f * (r.along_min + r.along_max), r.along_max}) {
    const float ox = r.cx - r.uy * b, oy = r.cy + r.ux * b;
    float a = *t0, c = *t1;
    if (ScanLine::ClipToBox(ox, oy, r.ux, r.uy, w, h, &a, &c)) {
      lo = std::min(lo, a);
      hi = std::max(hi, c);
    }
  }
  if (hi > lo) {
    *t0 = lo;
    *t1 = hi;
  }
}

void Report(const Vote& v, Result* result) {
  result->format = v.format;
  result->text = v.text;
  result->points = v.points;
  result->confidence = v.lines;
}

}  // namespace

void OnedSweep::Decode(const Pix& grey, Result* result) {
  result->Clear();
  if (grey.depth != 8 || grey.data == nullptr || grey.width < 2 || grey.height < 2) return;
  const std::vector<BarRegion> regions = BarRegionFinder::Find(grey, kMaxRegions);
  if (regions.empty()) return;
  const int cell = BarRegionFinder::CellSize(grey.width, grey.height);
  const long long area = static_cast<long long>(grey.width) * grey.height;
  const int budget = static_cast<int>(
      kSampleBudget * std::min(4.0, std::max(1.0, area / (640.0 * 480.0))));
  Sweeper sweeper(grey, budget);

  std::vector<RegionScan> scans(regions.size());
  for (size_t i = 0; i < regions.size(); ++i) {
    RegionScan& s = scans[i];
    s.region = regions[i];
    const BarRegion& r = regions[i];
    const float across = r.across_max - r.across_min;
    const float margin = std::max(3.0f * cell, kMargin * across);
    s.t0 = r.across_min - margin;
    s.t1 = r.across_max + margin;
    // Only what lies inside the frame is sampled, so the step and the
    // samples a line costs come from that part.
    ClipToFrame(grey, r, &s.t0, &s.t1);
    s.step = std::max(0.5f, (s.t1 - s.t0) / kMaxSamples);
    s.per_line = static_cast<int>((s.t1 - s.t0) / s.step) + 1;
    s.starts = 0;
    s.best_b = 0;
    s.best_worth = -1;
  }

  // First a few lines through every region, best first; then more through
  // the regions where start characters turned up.
  std::vector<RegionScan*> order;
  std::vector<float> places;
  for (RegionScan& s : scans) order.push_back(&s);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // The regions richest in start characters per line first.
      std::stable_sort(order.begin(), order.end(), [](const RegionScan* a, const RegionScan* b) {
        const size_t la = std::max<size_t>(1, a->done.size());
        const size_t lb = std::max<size_t>(1, b->done.size());
        return a->starts * lb > b->starts * la;
      });
    }
    for (RegionScan* scan : order) {
      RegionScan& s = *scan;
      const BarRegion& r = s.region;
      const float along = r.along_max - r.along_min;
      const int most = std::max(1, static_cast<int>(along / 3.0f));
      int count;
      if (round == 0) {
        count = std::min(kFirstLines, most);
      } else {
        if (s.starts == 0) continue;
        count = std::max(kLinesPerRegion, static_cast<int>(2 * along / cell));
        count = std::min(std::min(kMaxLinesPerRegion, count), most);
      }
      // Evenly over the region's height, away from its ends; in the second
      // round skipping places the first has read, and nearest the line
      // that read most first (a symbol fills only part of a region that
      // text beside it has joined).
      places.clear();
      for (int k = 0; k < count; ++k) {
        const float b = r.along_min + along * (k + 0.5f) / count;
        bool near = false;
        for (float d : s.done) near = near || std::fabs(d - b) < 1.5f;
        if (!near) places.push_back(b);
      }
      if (round == 1) {
        // Closely around the most fruitful line too: a short symbol beside
        // tall text may lie between the even places.
        const float centre = s.best_b;
        for (int j = 1; j <= kCloseLines; ++j) {
          for (int side = -1; side <= 1; side += 2) {
            const float b = centre + side * j * kCloseStep;
            if (b > r.along_min && b < r.along_max) places.push_back(b);
          }
        }
        std::stable_sort(places.begin(), places.end(), [centre](float a, float b) {
          return std::fabs(a - centre) < std::fabs(b - centre);
        });
      }
      bool read = false;
      for (float b : places) {
        if (!sweeper.ReadLine(&s, b, round == 0 ? kFirstShare : 1.0f)) break;
        read = true;
      }
      if (!read) continue;
      const Vote* v = Sweeper::Settled(s);
      if (v != nullptr) {
        Report(*v, result);
        return;
      }
    }
  }
}

}  // namespace quillon
