/*
 * Turns a version number, a symbol's dimension or a read version word into one filled Version, and
 * marks the modules that hold no data. The dimension and version-word lookups both end in
 * GetVersionForNumber, which checks the range before it indexes the tables. BuildFunctionPattern
 * then works from the number and alignment centres stored there, so a Version must be filled
 * first; at number 0 it yields an empty map.
 */
#include "barcode/qrcode/version.h"

#include <cstddef>

#include "barcode/qrcode/format_information.h"
#include "barcode/qrcode/qr_version_tables.h"

namespace quillon {
namespace qrcode {

namespace {

// Sets the rectangle (left, top, width, height) of a dimension^2 map,
// clipped to the map.
void SetRegion(int left, int top, int width, int height, int dimension,
               std::vector<unsigned char>* pattern) {
  for (int y = top; y < top + height; ++y) {
    if (y < 0 || y >= dimension) continue;
    for (int x = left; x < left + width; ++x) {
      if (x < 0 || x >= dimension) continue;
      (*pattern)[static_cast<size_t>(y) * dimension + x] = 1;
    }
  }
}

}  // namespace

Version::Version() { Reset(); }

void Version::Reset() {
  number = 0;
  alignmentCentres.clear();
  levels.clear();
  codewordCount = 0;
}

bool Version::GetVersionForNumber(int number, Version* version) {
  if (number < 1 || number > 40) return false;
  version->Reset();
  version->number = number;
  const int* centres = kAlignmentCentres[number - 1];
  // A row with fewer than seven centres ends at its first zero; a full row has no terminator,
  // hence the bound.
  for (int i = 0; i < 7 && centres[i] != 0; ++i) version->alignmentCentres.push_back(centres[i]);
  const int* ec = kEcCharacteristics[number - 1];
  for (int level = 0; level < 4; ++level) {
    const int* row = ec + 5 * level;
    EcLevel record;
    record.ecPerBlock = row[0];
    record.groups.push_back(EcGroup{row[1], row[2]});
    // A zero block count means the level has a single group, so no empty group is stored.
    if (row[3] != 0) record.groups.push_back(EcGroup{row[3], row[4]});
    version->levels.push_back(record);
  }
  int total = 0;
  const EcLevel& low = version->levels[0];
  // Level L suffices, since the levels split the same total differently: version 1-L has 1 * (7 +
  // 19) = 26 codewords.
  for (const EcGroup& group : low.groups) {
    total += group.blockCount * (low.ecPerBlock + group.dataPerBlock);
  }
  version->codewordCount = total;
  return true;
}

bool Version::GetVersion(int dimension, Version* version) {
  if (dimension % 4 != 1) return false;
  // 25 gives (25 - 17) >> 2 = 2; 13 passes the modulo test but gives -1, which the range check
  // rejects.
  return GetVersionForNumber((dimension - 17) >> 2, version);
}

bool Version::Decode(int versionBits, Version* version) {
  int bestDifference = 32;
  int bestIndex = 0;
  for (int i = 0; kVersionInformation[i] != 0; ++i) {
    const int word = kVersionInformation[i];
    // Index 0 stands for version 7, the smallest that carries version information.
    if (word == versionBits) return GetVersionForNumber(i + 7, version);
    const int difference = FormatInformation::NumBitsDiffering(versionBits, word);
    if (difference < bestDifference) {
      bestDifference = difference;
      bestIndex = i;
    }
  }
  // Valid words differ in at least 8 bits, so no more than one can lie within 3.
  if (bestDifference <= kMaxCorrectableBits) return GetVersionForNumber(bestIndex + 7, version);
  return false;
}

void Version::BuildFunctionPattern(std::vector<unsigned char>* pattern) const {
  const int dimension = Dimension();
  if (number < 1 || number > 40) {
    pattern->clear();
    return;
  }
  pattern->assign(static_cast<size_t>(dimension) * dimension, 0);
  // Finder patterns with their separators and format areas; the bottom-left
  // one includes the dark module.
  SetRegion(0, 0, 9, 9, dimension, pattern);
  SetRegion(dimension - 8, 0, 8, 9, dimension, pattern);
  SetRegion(0, dimension - 8, 9, 8, dimension, pattern);
  // Alignment patterns, except where they would overlap a finder pattern.
  const int count = static_cast<int>(alignmentCentres.size());
  for (int i = 0; i < count; ++i) {
    const int row = alignmentCentres[i] - 2;
    for (int j = 0; j < count; ++j) {
      // With centres 6 and 18, only the pattern at (18, 18) remains.
      if ((i == 0 && (j == 0 || j == count - 1)) || (i == count - 1 && j == 0)) continue;
      SetRegion(alignmentCentres[j] - 2, row, 5, 5, dimension, pattern);
    }
  }
  // Timing patterns.
  SetRegion(6, 9, 1, dimension - 17, dimension, pattern);
  // At dimension 21 this covers modules 9 to 12, exactly the gap between the corner areas.
  SetRegion(9, 6, dimension - 17, 1, dimension, pattern);
  // Version information areas.
  if (number >= 7) {
    SetRegion(dimension - 11, 0, 3, 6, dimension, pattern);
    SetRegion(0, dimension - 11, 6, 3, dimension, pattern);
  }
}

}  // namespace qrcode
}  // namespace quillon
