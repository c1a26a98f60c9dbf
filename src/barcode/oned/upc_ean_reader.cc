/*
 * Finds and decodes EAN-13, UPC-A, EAN-8 and UPC-E symbols in one line of alternating white and
 * black runs. DecodeRow walks the bars looking for a start guard and hands each hit to DecodeAt,
 * which tries the longest layout first. Each layout checks its guards at fixed run offsets, then
 * its digits, then the check digit, and only a symbol that passes them all reaches UpdateResult.
 * Nothing is kept between calls, and apart from the Clear at the start of DecodeRow a failed
 * attempt leaves the result untouched.
 */
#include "barcode/oned/upc_ean_reader.h"

#include <cstdlib>

#include "barcode/oned/upc_ean_tables.h"

namespace quillon {
namespace {

// Limits in 1/256 of a module: any one element, and the mean.
const int kMaxIndividualVariance = 179;
const int kMaxAverageVariance = 107;

// Run layout relative to the first guard bar.
const int kLeftDigitsRun = 3;
// The offsets add up from 3 guard runs, 4 runs per digit and 5 middle runs: 3 + 6 * 4 = 27, 27 + 5
// = 32, 32 + 24 = 56. EAN-8 has 4 digits a side, so 3 + 16 = 19, 24 and 40; UPC-E has no middle
// guard and ends at 27.
const int kEan13MiddleRun = 27;
const int kEan13RightDigitsRun = 32;
const int kEan13EndRun = 56;
const int kEan8MiddleRun = 19;
const int kEan8RightDigitsRun = 24;
const int kEan8EndRun = 40;
const int kUpcEEndRun = 27;

int RunCount(const ImageRow& row) { return static_cast<int>(row.runs.size()); }

// Decodes count digits from run p on, four runs each, appending them to
// text; parity collects one bit per digit (1 for G), first digit highest.
bool DecodeDigits(const ImageRow& row, int p, int count, bool allowG, std::string* text,
                  int* parity) {
  for (int d = 0; d < count; ++d) {
    const int index = UpcEanReader::DecodeDigit(row, p + 4 * d, allowG);
    // Digits already appended stay in text, so callers must drop it on failure.
    if (index < 0) return false;
    text->push_back(static_cast<char>('0' + index % 10));
    if (parity != nullptr) *parity = (*parity << 1) | (index >= 10 ? 1 : 0);
  }
  return true;
}

bool DecodeEan13(const ImageRow& row, int i, Result* result) {
  // The guards are cheap to test and reject most false starts before any digit is matched.
  if (!UpcEanReader::EndGuardMatches(row, i + kEan13EndRun) ||
      !UpcEanReader::MiddleGuardMatches(row, i + kEan13MiddleRun)) {
    return false;
  }
  std::string digits;
  int parity = 0;
  if (!DecodeDigits(row, i + kLeftDigitsRun, 6, true, &digits, &parity) ||
      !DecodeDigits(row, i + kEan13RightDigitsRun, 6, false, &digits, nullptr)) {
    return false;
  }
  int leading = -1;
  // The leading digit has no bars of its own; it is read from the L/G order of the left half. L L
  // G L G G gives 001011 = 0x0B, which is entry 1.
  for (int d = 0; d < 10; ++d) {
    if (kEan13FirstDigitParities[d] == parity) {
      leading = d;
      break;
    }
  }
  if (leading < 0) return false;
  const std::string text = static_cast<char>('0' + leading) + digits;
  if (!UpcEanReader::CheckDigitValid(text)) return false;
  // A leading 0 adds nothing to the checksum, so the twelve digits left after dropping it remain
  // valid as UPC-A.
  if (leading == 0) {
    OnedRowReader::UpdateResult(text.substr(1), UPC_A, i, i + kEan13EndRun + 2, row, result);
  } else {
    OnedRowReader::UpdateResult(text, EAN_13, i, i + kEan13EndRun + 2, row, result);
  }
  return true;
}

bool DecodeEan8(const ImageRow& row, int i, Result* result) {
  if (!UpcEanReader::EndGuardMatches(row, i + kEan8EndRun) ||
      !UpcEanReader::MiddleGuardMatches(row, i + kEan8MiddleRun)) {
    return false;
  }
  std::string text;
  if (!DecodeDigits(row, i + kLeftDigitsRun, 4, false, &text, nullptr) ||
      !DecodeDigits(row, i + kEan8RightDigitsRun, 4, false, &text, nullptr)) {
    return false;
  }
  if (!UpcEanReader::CheckDigitValid(text)) return false;
  OnedRowReader::UpdateResult(text, EAN_8, i, i + kEan8EndRun + 2, row, result);
  return true;
}

bool DecodeUpcE(const ImageRow& row, int i, Result* result) {
  const int end = i + kUpcEEndRun;
  // The end pattern starts with a space and has six runs, so its last bar is run end + 5.
  if (!UpcEanReader::QuietZoneAfter(row, end, 6) ||
      OnedRowReader::PatternMatchVariance(row.runs, end, kUpcEEndPattern, 6,
                                          kMaxIndividualVariance) >= kMaxAverageVariance) {
    return false;
  }
  std::string digits;
  int parity = 0;
  if (!DecodeDigits(row, i + kLeftDigitsRun, 6, true, &digits, &parity)) return false;
  for (int system = 0; system < 2; ++system) {
    for (int check = 0; check < 10; ++check) {
      // Each parity word occurs once in the two rows, so a match fixes both the number system and
      // the check digit, and a failed checksum can end the search at once.
      if (kUpcENumberSystemParities[system][check] != parity) continue;
      const std::string text = static_cast<char>('0' + system) + digits +
                               static_cast<char>('0' + check);
      if (!UpcEanReader::CheckDigitValid(UpcEanReader::ExpandUpcE(text))) return false;
      OnedRowReader::UpdateResult(text, UPC_E, i, end + 5, row, result);
      return true;
    }
  }
  return false;
}

}  // namespace

bool UpcEanReader::GuardMatches(const ImageRow& row, int p) {
  if (p < 0 || p + 3 > RunCount(row)) return false;
  const int a = row.runs[p];
  const int b = row.runs[p + 1];
  const int c = row.runs[p + 2];
  const int total = a + b + c;
  if (total <= 0) return false;
  const int mean = (total * 256) / 3;
  // The outer bars may differ by less than 3/4 of the mean width. Runs 3 2 2 pass (256 < 447), 4 2
  // 2 do not (512 against 511).
  if (((3 * mean) >> 2) <= std::abs(a - c) * 256) return false;
  const int limit = (mean * kMaxIndividualVariance) >> 8;
  const int da = std::abs(a * 256 - mean);
  const int db = std::abs(b * 256 - mean);
  const int dc = std::abs(c * 256 - mean);
  if (da > limit || db > limit || dc > limit) return false;
  return (da + db + dc) / total < kMaxAverageVariance;
}

bool UpcEanReader::QuietZoneAfter(const ImageRow& row, int p, int n) {
  const int q = p + n;
  // With run q absent or last there is no complete margin to measure. True therefore doesn't prove
  // that the n runs exist; GuardMatches checks that itself.
  if (q + 1 >= RunCount(row)) return true;
  return row.runs[q] >= row.starts[q - 1] + row.runs[q - 1] - row.starts[p];
}

bool UpcEanReader::EndGuardMatches(const ImageRow& row, int p) {
  return QuietZoneAfter(row, p, 3) && GuardMatches(row, p);
}

bool UpcEanReader::MiddleGuardMatches(const ImageRow& row, int p) {
  if (p + 5 > RunCount(row)) return false;
  return PatternMatchVariance(row.runs, p, kUpcEanMiddlePattern, 5, kMaxIndividualVariance) <
         kMaxAverageVariance;
}

int UpcEanReader::DecodeDigit(const ImageRow& row, int p, bool allowG) {
  if (p < 0 || p + 4 > RunCount(row)) return -1;
  // Every pattern has 7 modules, so all share the match's unit and
  // per-element bound: a pattern is matched in full only where each run
  // allows its module count.
  const int* r = row.runs.data() + p;
  int allowed[4];
  if (!AllowedModuleCounts<4, 7>(r, kMaxIndividualVariance, allowed)) return -1;
  const int patterns = allowG ? 20 : 10;
  int best = -1;
  // Starting at the limit with a strict comparison leaves best at -1 when nothing fits, and keeps
  // the lower index on a tie.
  int best_variance = kMaxAverageVariance;
  for (int k = 0; k < patterns; ++k) {
    const int* pattern = kUpcEanDigitPatterns[k];
    // Bit m - 1 of allowed[j] stands for m modules in run j, so pattern 3 2 1 1 needs bits 2, 1, 0
    // and 0.
    if (!((allowed[0] >> (pattern[0] - 1)) & (allowed[1] >> (pattern[1] - 1)) &
          (allowed[2] >> (pattern[2] - 1)) & (allowed[3] >> (pattern[3] - 1)) & 1)) {
      continue;
    }
    const int variance = MatchVariance<4, 7>(r, pattern, kMaxIndividualVariance);
    if (variance < best_variance) {
      best_variance = variance;
      best = k;
    }
  }
  return best;
}

bool UpcEanReader::CheckDigitValid(const std::string& digits) {
  const int n = static_cast<int>(digits.size());
  // This also rejects the empty string ExpandUpcE returns for a wrong length.
  if (n == 0) return false;
  int total = 0;
  for (int k = n - 1; k >= 0; --k) {
    const char c = digits[k];
    if (c < '0' || c > '9') return false;
    // The last digit counts once, the one before it three times, and so on.
    total += ((n - 1 - k) % 2 == 0 ? 1 : 3) * (c - '0');
  }
  return total % 10 == 0;
}

std::string UpcEanReader::ExpandUpcE(const std::string& upce) {
  if (upce.size() != 8) return std::string();
  const std::string& t = upce;
  std::string a;
  a.reserve(12);
  a.push_back(t[0]);
  // The last of the six digits, t[6], tells where the zeros go. Every case yields eleven digits
  // before the check digit: 01234565 has t[6] = 6 and becomes 012345000065, whose weighted sum is
  // 50.
  switch (t[6]) {
    case '0':
    case '1':
    case '2':
      a += t.substr(1, 2);
      a.push_back(t[6]);
      a += "0000";
      a += t.substr(3, 3);
      break;
    case '3':
      a += t.substr(1, 3);
      a += "00000";
      a += t.substr(4, 2);
      break;
    case '4':
      a += t.substr(1, 4);
      a += "00000";
      a.push_back(t[5]);
      break;
    default:
      a += t.substr(1, 5);
      a += "0000";
      a.push_back(t[6]);
      break;
  }
  a.push_back(t[7]);
  return a;
}

void UpcEanReader::DecodeRow(const ImageRow& row, Result* result) {
  result->Clear();
  const int n = RunCount(row);
  // Run 0 is white, so bars have odd indices, and the steps of 2 and 4 keep i on a bar.
  int i = 1;
  // UPC-E, the shortest layout, fills runs i to i + 32.
  while (i + 32 < n) {
    // A later candidate needs a white margin at least as wide as its guard.
    if (i != 1 && row.runs[i - 1] < row.starts[i + 2] + row.runs[i + 2] - row.starts[i]) {
      i += 2;
      continue;
    }
    if (!GuardMatches(row, i)) {
      i += 2;
      continue;
    }
    if (DecodeAt(row, i, result)) return;
    i += 4;
  }
}

bool UpcEanReader::DecodeAt(const ImageRow& row, int i, Result* result) {
  const int n = RunCount(row);
  if (i < 1 || i + 32 >= n) return false;
  // These bounds ensure that every run up to the end guard exists before the layout is tried.
  if (i + kEan13EndRun + 2 < n && DecodeEan13(row, i, result)) return true;
  if (i + kEan8EndRun + 2 < n && DecodeEan8(row, i, result)) return true;
  return DecodeUpcE(row, i, result);
}

}  // namespace quillon
