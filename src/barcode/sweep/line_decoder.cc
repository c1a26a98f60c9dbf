#include "barcode/sweep/line_decoder.h"

#include <algorithm>

#include "barcode/oned/codabar_reader.h"
#include "barcode/oned/code128_reader.h"
#include "barcode/oned/code39_reader.h"
#include "barcode/oned/code93_reader.h"
#include "barcode/oned/itf_reader.h"
#include "barcode/oned/itf_tables.h"
#include "barcode/oned/upc_ean_reader.h"
#include "barcode/result.h"

namespace quillon {
namespace {

// A start needs white before it of at least this many times the mean of
// the six runs that follow.
const int kStartQuiet = 3;
// The white on each side of a read symbol, in narrow elements.
const int kQuietNarrow = 4;
// Runs the readers see after a start (the longest symbols fit).
const int kMaxSubRuns = 480;
// Ends tried per start.
const int kMaxEnds = 4;

enum ReaderMask {
  kUpcEan = 1,
  kCodabar = 2,
  kCode128 = 4,
  kCode39 = 8,
  kCode93 = 16,
  kItf = 32,
};

// Appends the next `count` runs of row to out, which holds the runs from
// `first` on so far, starts from 0.
void AppendRuns(const ImageRow& row, int first, int count, ImageRow* out) {
  const size_t had = out->runs.size();
  out->runs.resize(had + count);
  out->starts.resize(had + count);
  int at = had == 0 ? 0 : out->starts[had - 1] + out->runs[had - 1];
  const int* in = row.runs.data() + first + had;
  int* runs = out->runs.data() + had;
  int* starts = out->starts.data() + had;
  for (int k = 0; k < count; ++k) {
    runs[k] = in[k];
    starts[k] = at;
    at += in[k];
  }
}

// Which readers' start characters fit the runs from i on. Each test looks
// at the few runs of its start character alone, all of them there on a
// line with 25 runs after i.
int StartsAt(const ImageRow& row, int i) {
  int mask = 0;
  if (UpcEanReader::GuardMatches(row, i)) mask |= kUpcEan;
  if (CodabarReader::ClassifyCodabarCharacter(row, i) != '!') mask |= kCodabar;
  int code = 0;
  if (Code128Reader::StartAt(row, i, &code)) mask |= kCode128;
  if (Code39Reader::IsStartStop(row, i)) mask |= kCode39;
  if (Code93Reader::IsStartStop(row, i)) mask |= kCode93;
  int position = i;
  if (ItfReader::FindItfPattern(row, kItfStartPattern, 4, 0, &position)) mask |= kItf;
  return mask;
}

template <typename Reader>
bool Read(const ImageRow& row, Result* result) {
  Reader reader;
  reader.DecodeRow(row, result);
  return !result->text.empty();
}

// Only a symbol that begins at run 1 counts, so the EAN/UPC and Codabar
// readers, which would otherwise go on along the whole line looking for
// another start, look there alone.
bool ReadUpcEan(const ImageRow& row, Result* result) {
  result->Clear();
  return UpcEanReader::DecodeAt(row, 1, result) && !result->text.empty();
}

bool ReadCodabar(const ImageRow& row, Result* result) {
  CodabarReader::DecodeAtFirstBar(row, result);
  return !result->text.empty();
}

// The narrow element width of runs first … last: the width below which a
// quarter of them lie.
int NarrowWidth(const ImageRow& row, int first, int last) {
  std::vector<int> w(row.runs.begin() + first, row.runs.begin() + last + 1);
  std::nth_element(w.begin(), w.begin() + w.size() / 4, w.end());
  return std::max(1, w[w.size() / 4]);
}

}  // namespace

LineDecoder::Tally LineDecoder::Decode(const ImageRow& row, int max_starts,
                                       std::vector<LineSymbol>* found) {
  Tally tally;
  if (row.runs.empty()) return tally;
  const int total = row.starts.back() + row.runs.back();
  const Tally forward = DecodeDirection(row, false, total, max_starts, found);
  reversed_ = row;
  reversed_.Reverse();
  const Tally backward = DecodeDirection(reversed_, true, total, max_starts, found);
  tally.quiet = forward.quiet + backward.quiet;
  tally.starts = forward.starts + backward.starts;
  return tally;
}

LineDecoder::Tally LineDecoder::DecodeDirection(const ImageRow& row, bool reversed, int total, int max_starts,
                                  std::vector<LineSymbol>* found) {
  const int n = static_cast<int>(row.runs.size());
  // White runs wide enough to end a symbol: at least kStartQuiet times the
  // mean of the six runs before them (the last run always qualifies).
  ends_.clear();
  for (int j = 8; j < n; j += 2) {
    const int six = row.starts[j] - row.starts[j - 6];
    if (j == n - 1 || row.runs[j] * 6 >= kStartQuiet * six) ends_.push_back(j);
  }
  Tally tally;
  int tried = 0;
  for (int i = 1; i + 25 < n && tried < max_starts; i += 2) {
    const int six = row.starts[i + 6] - row.starts[i];
    if (row.runs[i - 1] * 6 < kStartQuiet * six) continue;
    ++tally.quiet;
    const int mask = StartsAt(row, i);
    if (mask == 0) continue;
    ++tried;
    ++tally.starts;
    // The symbol ends at one of the next wide white runs; each is tried as
    // the end of the line the readers see, so that they judge the white
    // behind the symbol no more strictly than the sweep does.
    // The ends come in order, so each line the readers see is the one
    // before with the runs up to the next end added.
    int ends_tried = 0;
    sub_.Reset();
    sub_.index = row.index;
    for (int e : ends_) {
      if (e < i + 24) continue;
      if (e - i + 2 > kMaxSubRuns || ends_tried >= kMaxEnds) break;
      ++ends_tried;
      AppendRuns(row, i - 1, e - i + 2 - static_cast<int>(sub_.runs.size()), &sub_);
      Result r;
      const bool read = ((mask & kUpcEan) && ReadUpcEan(sub_, &r)) ||
                        ((mask & kCodabar) && ReadCodabar(sub_, &r)) ||
                        ((mask & kCode128) && Read<Code128Reader>(sub_, &r)) ||
                        ((mask & kCode39) && Read<Code39Reader>(sub_, &r)) ||
                        ((mask & kCode93) && Read<Code93Reader>(sub_, &r)) ||
                        ((mask & kItf) && Read<ItfReader>(sub_, &r));
      if (!read || r.points.size() < 2) continue;
      // Only a symbol from the candidate's first bar to the bar before the
      // end counts; other spans have their own turn. (Codabar reports its
      // symbol from behind the start character.)
      const int m = static_cast<int>(sub_.runs.size());
      const int x0 = static_cast<int>(r.points[0].x);
      const int x1 = static_cast<int>(r.points[1].x);
      const int first = r.format == CODABAR ? 9 : 1;
      if (first >= m || x0 != sub_.starts[first]) continue;
      const int length = sub_.starts[m - 1] + sub_.runs[m - 1];
      if (x1 != sub_.starts[m - 2] && x1 != sub_.starts[m - 1] && x1 != length) continue;
      const int narrow = NarrowWidth(sub_, 1, m - 2);
      if (sub_.runs[0] < kQuietNarrow * narrow || sub_.runs[m - 1] < kQuietNarrow * narrow) {
        continue;
      }
      LineSymbol symbol;
      symbol.format = r.format;
      symbol.text = r.text;
      const int offset = row.starts[i - 1];
      int begin = offset + sub_.starts[1];
      int end = offset + sub_.starts[m - 1];
      if (reversed) {
        const int b = total - end;
        end = total - begin;
        begin = b;
      }
      symbol.begin = begin;
      symbol.end = end;
      bool known = false;
      for (const LineSymbol& f : *found) {
        if (f.format == symbol.format && f.text == symbol.text) known = true;
      }
      if (!known) found->push_back(symbol);
      break;
    }
  }
  return tally;
}

}  // namespace quillon
