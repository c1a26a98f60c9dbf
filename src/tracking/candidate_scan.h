// The candidates of a scan, tested at a batch of squares at a time. The
// expected codes are kept as bit masks, 64 candidates to a block: for every
// feature and code value, the candidates of the block that expect that
// value. A square's code for a feature is computed once and updates the
// alive flags of a whole block by one AND. The squares of a batch advance
// together, feature by feature, so that the work of different squares
// overlaps instead of waiting on each other's early exits. Internal to the
// detector.
#ifndef VISTREL_TRACKING_CANDIDATE_SCAN_H_
#define VISTREL_TRACKING_CANDIDATE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/integral_image.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/descriptor_set.h"
#include "tracking/feature_codes.h"
#include "tracking/feature_set.h"

namespace vistrel {
namespace client_vision {

class CandidateScan {
 public:
  // The n candidates (not owned) against the frame of the integral image.
  CandidateScan(const FeatureSet* feature_sets, const IntegralImage& integral,
                int n, CandidateDescriptor* candidates);
  CandidateScan(const CandidateScan&) = delete;
  CandidateScan& operator=(const CandidateScan&) = delete;

  const CandidateDescriptor* candidates() const { return candidates_; }

  // Every candidate starts alive without votes at each square, which runs
  // through feature sets 0 ... 6 with the votes: after set k an alive
  // candidate gains a vote, one not alive goes on when it has at least
  // k - 4 votes, and a square is done once no candidate is alive.
  void TestSquares(const BoundingSquare* squares, int m);
  // The same for whole-pixel squares of the lattice's size that keep off
  // column and row 0.
  void TestLatticeSquares(const LatticeCodes& lattice,
                          const BoundingSquare* squares, int m);
  // The same at one square, from the candidates' own votes and flags.
  void TestSquareFromCandidates(const BoundingSquare& square);
  // Feature set k alone at one square, from the candidates' alive flags.
  void TestSetFromCandidates(int k, const BoundingSquare& square);

  // f(square, candidate, votes) for every candidate with more than one
  // vote at the squares of the last batch, square by square, each in
  // candidate order.
  template <typename F>
  void ForEachWithVotes(F f) const {
    for (int p = 0; p < num_squares_; ++p) {
      for (int b = 0; b < blocks_; ++b) {
        for (uint64_t bits = two_[Index(b, p)]; bits != 0; bits &= bits - 1) {
          const int i = 64 * b + __builtin_ctzll(bits);
          int votes = base_votes_[i];
          for (int k = 0; k < kNumFeatureSets; ++k) {
            votes += static_cast<int>(
                (voted_[VotedIndex(b, k, p)] >> (i % 64)) & 1);
          }
          f(p, i, votes);
        }
      }
    }
  }

  // Gives the candidates their votes and alive flags at the last square
  // tested; untouched when none was.
  void WriteBack() const;

 private:
  static constexpr int kMasksPerBlock = 4 * kNumDescriptorCodes;

  // The state of a block at the last square tested.
  struct Last {
    uint64_t alive;
    uint64_t voted[kNumFeatureSets];
  };

  // Codes of feature c (box f) at square p of the batch: Code always
  // applies, FixedCode when Fixed(c).
  struct SquareCodes;
  struct LatticeSquareCodes;

  size_t Index(int block, int p) const {
    return static_cast<size_t>(block) * capacity_ + p;
  }
  size_t VotedIndex(int block, int k, int p) const {
    return (static_cast<size_t>(block) * kNumFeatureSets + k) * capacity_ + p;
  }

  void Reserve(int m);

  template <typename CodeOf>
  void Run(int m, bool from_candidates, int first_set, int last_set,
           bool count_votes, const CodeOf& code_of);

  const FeatureSet* feature_sets_;
  const unsigned int* sums_;
  const int stride_;
  const int n_;
  const int blocks_;
  CandidateDescriptor* candidates_;
  // Per block, the mask of feature c = 10 k + j and code v at 4 c + v.
  std::vector<uint64_t> masks_;
  std::vector<uint64_t> all_;
  // Votes the candidates had before the square (0 for fresh squares).
  std::vector<int> base_votes_;
  // The squares of the last batch, block after block: alive flags, the
  // candidates with at least one and at least two votes, and per feature
  // set the candidates that voted.
  int num_squares_ = 0;
  int capacity_ = 0;
  bool tested_ = false;
  std::vector<uint64_t> alive_;
  std::vector<uint64_t> one_;
  std::vector<uint64_t> two_;
  std::vector<uint64_t> voted_;
  std::vector<int> active_;
  std::vector<int> testing_;
  // Whole-pixel squares: the element offset of the corner.
  std::vector<int> offsets_;
  std::vector<Last> last_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_CANDIDATE_SCAN_H_
