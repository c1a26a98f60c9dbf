/*
 * Filters many candidates at many squares with bitwise operations. The constructor turns the
 * candidates' codes into masks, each Test method hands Run a source of square codes, and Run
 * narrows the alive bits and records votes per block, feature set and square. ForEachWithVotes
 * then reads the whole batch, WriteBack only its last square. The FromCandidates methods start
 * from the fields of the candidates themselves, so carrying state from one test to the next takes
 * a WriteBack in between.
 */
#include "tracking/candidate_scan.h"

namespace vistrel {
namespace client_vision {

// Code source for squares at arbitrary positions. Fixed is false for every feature, so Run never
// asks for FixedCode.
struct CandidateScan::SquareCodes {
  const CandidateScan* scan;
  const BoundingSquare* squares;
  bool Fixed(int) const { return false; }
  uint8_t FixedCode(int, int) const { return 0; }
  uint8_t Code(int p, const BoundingBox& f) const {
    const BoundingSquare& square = squares[p];
    return CodeAt(scan->sums_, scan->stride_, f, square.x_, square.y_,
                  square.size_);
  }
};

// Code source for lattice squares: features the lattice holds as fixed are read relative to the
// square's corner through offsets_, the others go through CodeAt as above.
struct CandidateScan::LatticeSquareCodes {
  const CandidateScan* scan;
  const LatticeCodes* lattice;
  const BoundingSquare* squares;
  bool Fixed(int c) const { return lattice->Fixed(c); }
  uint8_t FixedCode(int p, int c) const {
    return lattice->FixedCode(scan->sums_ + scan->offsets_[p], c);
  }
  uint8_t Code(int p, const BoundingBox& f) const {
    const BoundingSquare& square = squares[p];
    return CodeAt(scan->sums_, scan->stride_, f, square.x_, square.y_,
                  square.size_);
  }
};

// Codes are copied into masks here, so later changes to a descriptor set go unnoticed; votes and
// alive flags are read at each run. The feature sets and the integral image are only pointed to
// and must outlive the scan. blocks_ has to stay declared before the vectors sized by it.
CandidateScan::CandidateScan(const FeatureSet* feature_sets,
                             const IntegralImage& integral, int n,
                             CandidateDescriptor* candidates)
    : feature_sets_(feature_sets),
      sums_(integral.data()),
      stride_(integral.stride()),
      n_(n),
      blocks_((n + 63) / 64),
      candidates_(candidates),
      masks_(static_cast<size_t>(blocks_) * kMasksPerBlock, 0),
      all_(blocks_, 0),
      base_votes_(n, 0),
      last_(blocks_) {
  for (int i = 0; i < n; ++i) {
    // Candidate 70 is bit 6 of block 1; if it expects code 2 for feature 5, that bit is set in
    // mask 4 * 5 + 2 = 22 of the block.
    const uint64_t bit = uint64_t{1} << (i % 64);
    const int block = i / 64;
    // Bits past the last candidate stay 0, so reviving a block from all_ in Run cannot invent
    // candidates.
    all_[block] |= bit;
    const uint8_t* codes = candidates[i].descriptor_set_->codes_;
    uint64_t* masks = &masks_[static_cast<size_t>(block) * kMasksPerBlock];
    for (int c = 0; c < kNumDescriptorCodes; ++c) {
      // A code no square can have (above 3) matches nowhere.
      if (codes[c] < 4) masks[4 * c + codes[c]] |= bit;
    }
  }
}

void CandidateScan::Reserve(int m) {
  if (m <= capacity_) return;
  // capacity_ is the row length in Index and VotedIndex, so growing it moves every element; the
  // buffers are therefore refilled and earlier results lost.
  capacity_ = m;
  const size_t per_block = static_cast<size_t>(blocks_) * capacity_;
  alive_.assign(per_block, 0);
  one_.assign(per_block, 0);
  two_.assign(per_block, 0);
  voted_.assign(per_block * kNumFeatureSets, 0);
  active_.assign(capacity_, 0);
  testing_.assign(capacity_, 0);
  offsets_.assign(capacity_, 0);
}

// Runs feature sets first_set to last_set over m squares, one block of candidates after another.
// Without count_votes the sets only narrow the alive flags.
template <typename CodeOf>
void CandidateScan::Run(int m, bool from_candidates, int first_set,
                        int last_set, bool count_votes,
                        const CodeOf& code_of) {
  // An empty batch leaves the results of the previous one in place.
  if (m <= 0) return;
  Reserve(m);
  num_squares_ = m;
  tested_ = true;
  for (int i = 0; i < n_; ++i) {
    base_votes_[i] = from_candidates ? candidates_[i].votes_ : 0;
  }
  for (int b = 0; b < blocks_; ++b) {
    const uint64_t* masks = &masks_[static_cast<size_t>(b) * kMasksPerBlock];
    uint64_t* alive = &alive_[Index(b, 0)];
    uint64_t* one = &one_[Index(b, 0)];
    uint64_t* two = &two_[Index(b, 0)];

    // Fresh, or the candidates' own flags and votes.
    uint64_t alive0 = all_[b];
    uint64_t one0 = 0;
    uint64_t two0 = 0;
    if (from_candidates) {
      alive0 = 0;
      for (int i = 64 * b; i < n_ && i < 64 * (b + 1); ++i) {
        const uint64_t bit = uint64_t{1} << (i % 64);
        if (candidates_[i].alive_) alive0 |= bit;
        // Two bit planes serve as a vote counter that stops at two, enough for the threshold k -
        // 4, which is 2 at set 6.
        if (base_votes_[i] >= 1) one0 |= bit;
        if (base_votes_[i] >= 2) two0 |= bit;
      }
    }
    for (int p = 0; p < m; ++p) {
      alive[p] = alive0;
      one[p] = one0;
      two[p] = two0;
      active_[p] = p;
    }
    // All sets are cleared, even those not run or cut short, because the readers sum over every
    // set.
    for (int k = 0; k < kNumFeatureSets; ++k) {
      uint64_t* voted = &voted_[VotedIndex(b, k, 0)];
      for (int p = 0; p < m; ++p) voted[p] = 0;
    }

    int num_active = m;
    for (int k = first_set; k <= last_set && num_active > 0; ++k) {
      // The squares with a candidate alive, feature after feature, each
      // left behind at its first feature that no candidate expects.
      int num_testing = 0;
      for (int a = 0; a < num_active; ++a) {
        const int p = active_[a];
        // Written unconditionally, kept only if the count advances; this compacts the list without
        // a branch. The write position never passes the read position, so the loops below can do
        // it in place.
        testing_[num_testing] = p;
        num_testing += alive[p] != 0 ? 1 : 0;
      }
      const BoundingBox* features = feature_sets_[k].features_;
      for (int j = 0; j < kFeaturesPerSet && num_testing > 0; ++j) {
        const BoundingBox& feature = features[j];
        const int c = kFeaturesPerSet * k + j;
        const uint64_t* expecting = masks + 4 * c;
        int kept = 0;
        if (code_of.Fixed(c)) {
          for (int t = 0; t < num_testing; ++t) {
            const int p = testing_[t];
            // Candidates expecting another code drop out: alive 1011 and expecting 0110 leave
            // 0010.
            const uint64_t still = alive[p] & expecting[code_of.FixedCode(p, c)];
            alive[p] = still;
            testing_[kept] = p;
            kept += still != 0 ? 1 : 0;
          }
        } else {
          for (int t = 0; t < num_testing; ++t) {
            const int p = testing_[t];
            const uint64_t still = alive[p] & expecting[code_of.Code(p, feature)];
            alive[p] = still;
            testing_[kept] = p;
            kept += still != 0 ? 1 : 0;
          }
        }
        num_testing = kept;
      }
      if (!count_votes) continue;

      uint64_t* voted = &voted_[VotedIndex(b, k, 0)];
      // Up to set 4 every candidate goes on, so a miss costs only the vote; set 5 requires one
      // vote, set 6 two, unless the candidate has just matched.
      const int min_votes = k - 4;
      int kept = 0;
      for (int a = 0; a < num_active; ++a) {
        const int p = active_[a];
        const uint64_t now = alive[p];
        voted[p] = now;
        // Must precede the update of one, or a first vote would count as a second.
        two[p] |= one[p] & now;
        one[p] |= now;
        uint64_t next;
        if (min_votes <= 0) {
          next = all_[b];
        } else if (min_votes == 1) {
          next = now | one[p];
        } else {
          next = now | two[p];
        }
        alive[p] = next;
        active_[kept] = p;
        kept += next != 0 ? 1 : 0;
      }
      num_active = kept;
    }
    Last& last = last_[b];
    last.alive = alive[m - 1];
    for (int k = 0; k < kNumFeatureSets; ++k) {
      last.voted[k] = voted_[VotedIndex(b, k, m - 1)];
    }
  }
}

void CandidateScan::TestSquares(const BoundingSquare* squares, int m) {
  Run(m, false, 0, kNumFeatureSets - 1, true, SquareCodes{this, squares});
}

void CandidateScan::TestLatticeSquares(const LatticeCodes& lattice,
                                       const BoundingSquare* squares, int m) {
  // Reserved before offsets_ is filled: if Run had to grow the buffers, it would zero the offsets.
  Reserve(m);
  for (int p = 0; p < m; ++p) {
    // With a stride of 641, the corner (10, 3) is element 1933. The casts truncate, hence the need
    // for whole-pixel squares.
    offsets_[p] = static_cast<int>(squares[p].y_) * stride_ +
                  static_cast<int>(squares[p].x_);
  }
  Run(m, false, 0, kNumFeatureSets - 1, true,
      LatticeSquareCodes{this, &lattice, squares});
}

void CandidateScan::TestSquareFromCandidates(const BoundingSquare& square) {
  Run(1, true, 0, kNumFeatureSets - 1, true, SquareCodes{this, &square});
}

// No votes are recorded, so a following WriteBack changes the alive flags and leaves the votes as
// they were.
void CandidateScan::TestSetFromCandidates(int k, const BoundingSquare& square) {
  Run(1, true, k, k, false, SquareCodes{this, &square});
}

void CandidateScan::WriteBack() const {
  if (!tested_) return;
  for (int i = 0; i < n_; ++i) {
    const Last& last = last_[i / 64];
    // Starts from the votes held before the run, which are 0 for fresh squares, so the result
    // replaces the candidate's count rather than adding to it.
    int votes = base_votes_[i];
    for (int k = 0; k < kNumFeatureSets; ++k) {
      votes += static_cast<int>((last.voted[k] >> (i % 64)) & 1);
    }
    candidates_[i].votes_ = votes;
    candidates_[i].alive_ = ((last.alive >> (i % 64)) & 1) != 0;
  }
}

}  // namespace client_vision
}  // namespace vistrel
