#include "barcode/oned_reader.h"

#include <algorithm>
#include <map>
#include <string>

#include "barcode/neon/neon_kernels.h"
#include "barcode/oned/codabar_reader.h"
#include "barcode/oned/code128_reader.h"
#include "barcode/oned/code39_reader.h"
#include "barcode/oned/code93_reader.h"
#include "barcode/oned/itf_reader.h"
#include "barcode/oned/upc_ean_reader.h"

namespace quillon {
namespace {

const int kEarlyExitVotes = 5;
// Columns whose ranges the column pass takes at once.
const int kColumnGroup = 64;
const int kShortSymbolVotes = 3;

template <typename Reader>
bool TryReader(const ImageRow& line, Result* found) {
  Reader reader;
  reader.DecodeRow(line, found);
  return !found->text.empty();
}

}  // namespace

std::vector<int> OnedReader::RowList(int height) {
  std::vector<int> rows;
  if (height <= 0) return rows;
  const int middle = height / 2;
  int step = height / 128;
  if (step < 1) step = 1;
  for (int i = 0; i < height; ++i) {
    const int offset = (i % 2 == 0) ? (i + 1) / 2 : -((i + 1) / 2);
    const int row = middle + offset * step;
    if (row < 0 || row >= height) break;
    rows.push_back(row);
  }
  return rows;
}

void OnedReader::DecodeLine(const ImageRow& line, Result* found) {
  TryReader<UpcEanReader>(line, found) || TryReader<CodabarReader>(line, found) ||
      TryReader<Code128Reader>(line, found) || TryReader<Code39Reader>(line, found) ||
      TryReader<Code93Reader>(line, found) || TryReader<ItfReader>(line, found);
}

void OnedReader::Decode(const BinaryBitmap& bitmap, Result* result) {
  result->Clear();
  const std::vector<int> rows = RowList(bitmap.Height());
  const float width = static_cast<float>(bitmap.Width());
  std::map<std::string, Result> votes;

  // In the column pass, the darkest and the lightest pixel of the columns
  // come first, for a group of 64 columns at a time when the scan first
  // reaches it, from one pass down the frame: columns that cannot have
  // contrast are then skipped without being read pixel by pixel (each pixel
  // of a column lies on its own row).
  const OnedBinarizer& binarizer = *bitmap.binarizer;
  const bool neon = UseNeonKernels();
  const int frame_width = binarizer.Width();
  const bool column_ranges = bitmap.rotated && frame_width > 2 && binarizer.Height() > 2;
  std::vector<unsigned char> lo, hi;
  std::vector<bool> group_done;
  if (column_ranges) {
    lo.resize(frame_width);
    hi.resize(frame_width);
    group_done.resize((frame_width + kColumnGroup - 1) / kColumnGroup, false);
  }

  // One line buffer for all lines: GetBlackRow empties it each time, and
  // its reserved room is then allocated once per pass, not once per line.
  ImageRow line;
  for (int row : rows) {
    if (column_ranges) {
      const int group = row / kColumnGroup;
      if (!group_done[group]) {
        const int first = group * kColumnGroup;
        const int count = std::min(kColumnGroup, frame_width - first);
        binarizer.ColumnRanges(first, count, lo.data() + first, hi.data() + first, neon);
        group_done[group] = true;
      }
      if (OnedBinarizer::TooLittleContrast(lo[row], hi[row])) continue;
    }
    if (!bitmap.GetBlackRow(row, &line)) continue;
    // Too short for every reader in both directions (reversing adds at
    // most one run).
    if (line.runs.size() + 1 < static_cast<size_t>(kMinRuns)) continue;
    for (int direction = 0; direction < 2; ++direction) {
      if (direction == 1) line.Reverse();
      Result found;
      DecodeLine(line, &found);
      if (found.text.empty()) continue;
      if (direction == 1) {
        for (ResultPoint& p : found.points) p.x = width - p.x - 1.0f;
      }
      std::string key = direction == 0 ? "0_" : "1_";
      key += found.text;
      auto it = votes.find(key);
      if (it != votes.end()) {
        Result& entry = it->second;
        entry.points.insert(entry.points.end(), found.points.begin(), found.points.end());
        entry.confidence += 1;
        if (entry.confidence >= kEarlyExitVotes) {
          *result = entry;
          return;
        }
      } else {
        votes.emplace(key, found);
      }
    }
  }

  for (const auto& vote : votes) {
    const Result& entry = vote.second;
    const bool short_symbol = entry.format == EAN_8 || entry.format == UPC_E;
    if (short_symbol && entry.confidence < kShortSymbolVotes) continue;
    if (entry.confidence > result->confidence) *result = entry;
  }
}

}  // namespace quillon
