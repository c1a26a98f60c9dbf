#include "tracking/object_detector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/android_log_stream.h"

namespace vistrel {
namespace client_vision {

namespace {

// Squares smaller than this are not described.
constexpr float kMinSquareSize = 16.0f;
// Shrink factor between successive square sizes of a confirmed box (1 / √2)
// and of an unconfirmed one.
constexpr float kConfirmedScaleFactor = 0.70710677f;
constexpr float kUnconfirmedScaleFactor = 0.5f;
// Keeps boxes off the last pixel column and row.
constexpr double kFrameEdgeMargin = 0.00001;

// A match must correlate above this with its exemplar.
constexpr float kMinGuessCorrelation = 0.4f;
// Sliding windows: the smallest side, the factor between sides, how many
// sides, and the grid step in pixels.
constexpr float kMinWindowSize = 16.0f;
constexpr float kWindowScaleFactor = 1.4142135f;
constexpr int kNumWindowSizes = 5;
constexpr int kWindowStep = 10;
// Refinement steps: coarse, then fine.
constexpr float kCoarseTweakStep = 2.0f;
constexpr float kFineTweakStep = kCoarseTweakStep * 0.3f;
// Squares drawn around the centre by the foveal scan, and how strongly
// they cluster there.
constexpr int kNumFovealDraws = 40;
constexpr float kFovealExponent = 1.2f;

// A uniform value in [0, 1) from the process-wide generator.
float RandomUnit() {
  return static_cast<float>(lrand48()) / 2147483648.0f;
}

// v |u|^1.2 sign(u) for u uniform in [-1, 1), with sign -1 for u <= 0.
float FovealOffset(float v) {
  const float u = 2.0f * RandomUnit() - 1.0f;
  const float magnitude = v * std::pow(std::fabs(u), kFovealExponent);
  return u > 0.0f ? magnitude : -magnitude;
}

// Element (x, y) of the integral image, 0 left of column 0 or above row 0.
inline unsigned int SumAt(const unsigned int* sums, int stride, int x, int y) {
  return (x < 0 || y < 0) ? 0u : sums[y * stride + x];
}

// Where a feature's halves end in the integral image, from its pixel box
// (x0, y0) - (x1, y1): the columns just left of it, at the end of its left
// half, just left of its right half and at its right edge; the rows just
// above it, at the end of its upper half, just above its lower half and at
// its bottom.
struct HalfBounds {
  int left_edge, left_end, right_edge, right;
  int top_edge, upper_end, lower_edge, bottom;
};

inline HalfBounds BoundsOf(int x0, int y0, int x1, int y1) {
  const int hx = (x1 - x0) / 2;
  const int hy = (y1 - y0) / 2;
  return HalfBounds{x0 - 1, x0 + hx, x1 - hx - 1, x1,
                    y0 - 1, y0 + hy, y1 - hy - 1, y1};
}

// The code from the twelve corners of the four half sums: the four rows of
// the bounds as pointers, the columns from b. Unsigned wrap-around leaves
// each complete sum exact.
inline uint8_t CodeFromRows(const unsigned int* top, const unsigned int* upper,
                            const unsigned int* lower,
                            const unsigned int* bottom, const HalfBounds& b) {
  const unsigned int a_top = top[b.left_edge];
  const unsigned int d_top = top[b.right];
  const unsigned int a_bottom = bottom[b.left_edge];
  const unsigned int d_bottom = bottom[b.right];
  const unsigned int upper_sum = upper[b.right] - upper[b.left_edge] - d_top + a_top;
  const unsigned int lower_sum =
      d_bottom - a_bottom - lower[b.right] + lower[b.left_edge];
  const unsigned int left_sum =
      bottom[b.left_end] - a_bottom - top[b.left_end] + a_top;
  const unsigned int right_sum =
      d_bottom - bottom[b.right_edge] - d_top + top[b.right_edge];
  return static_cast<uint8_t>((left_sum > right_sum ? 1 : 0) +
                              2 * (upper_sum > lower_sum ? 1 : 0));
}

// FeatureSet::ComputeCode of the feature box f at the square (x, y, size),
// with the four region sums taken from the twelve distinct corners they
// share; the scans compute tens of thousands of codes per frame.
inline uint8_t CodeAt(const unsigned int* sums, int stride,
                      const BoundingBox& f, float x, float y, float size) {
  const int x0 = static_cast<int>(x + size * f.left_);
  const int y0 = static_cast<int>(y + size * f.top_);
  const int x1 = static_cast<int>(x + size * f.right_);
  const int y1 = static_cast<int>(y + size * f.bottom_);
  const HalfBounds b = BoundsOf(x0, y0, x1, y1);
  if (x0 > 0 && y0 > 0) {
    // Every corner lies inside the image (right_edge >= x0 - 1 and
    // lower_edge >= y0 - 1).
    return CodeFromRows(sums + b.top_edge * stride, sums + b.upper_end * stride,
                        sums + b.lower_edge * stride, sums + b.bottom * stride, b);
  }
  const unsigned int a_top = SumAt(sums, stride, b.left_edge, b.top_edge);
  const unsigned int d_top = SumAt(sums, stride, b.right, b.top_edge);
  const unsigned int a_bottom = SumAt(sums, stride, b.left_edge, b.bottom);
  const unsigned int d_bottom = SumAt(sums, stride, b.right, b.bottom);
  const unsigned int upper = SumAt(sums, stride, b.right, b.upper_end) -
                             SumAt(sums, stride, b.left_edge, b.upper_end) - d_top + a_top;
  const unsigned int lower = d_bottom - a_bottom - SumAt(sums, stride, b.right, b.lower_edge) +
                             SumAt(sums, stride, b.left_edge, b.lower_edge);
  const unsigned int left = SumAt(sums, stride, b.left_end, b.bottom) - a_bottom -
                            SumAt(sums, stride, b.left_end, b.top_edge) + a_top;
  const unsigned int right = d_bottom - SumAt(sums, stride, b.right_edge, b.bottom) - d_top +
                             SumAt(sums, stride, b.right_edge, b.top_edge);
  return static_cast<uint8_t>((left > right ? 1 : 0) + 2 * (upper > lower ? 1 : 0));
}

inline int LowestBit(uint64_t bits) { return __builtin_ctzll(bits); }

}  // namespace

ObjectDetector::ObjectDetector()
    : image_data_(nullptr), scratch_patch_(kPatchSize, kPatchSize) {
  scratch_patch_.Clear(0.0f);
}

bool ObjectDetector::IsInsideFrame(const BoundingBox& box, int width,
                                   int height) {
  // Compared in double: in float, (width - 1) - 0.00001 rounds back to
  // width - 1 for any frame wider than 64 pixels, which would let a box
  // touching the last column count as inside.
  const double max_x = (width - 1) - kFrameEdgeMargin;
  const double max_y = (height - 1) - kFrameEdgeMargin;
  return box.left_ >= 0.0f && box.top_ >= 0.0f && box.right_ <= max_x &&
         box.bottom_ <= max_y;
}

void ObjectDetector::FillDescriptors(const IntegralImage& integral,
                                     const BoundingSquare& square,
                                     DescriptorSet* out) const {
  for (int k = 0; k < kNumFeatureSets; ++k) {
    aout_v << "Filling descriptor at " << square << aendl;
    const FeatureSet& set = feature_sets_[k];
    for (int j = 0; j < kFeaturesPerSet; ++j) {
      out->codes_[kFeaturesPerSet * k + j] =
          set.ComputeCode(integral, j, square.x_, square.y_, square.size_);
    }
  }
}

ObjectExemplar* ObjectDetector::CreateNewExample(
    const Image<unsigned char>& image, const IntegralImage& integral,
    const BoundingBox& box, bool confirmed) const {
  const int width = integral.GetWidth();
  const int height = integral.GetHeight();
  if (!IsInsideFrame(box, width, height)) return nullptr;

  aout_v << "Creating example at " << box << aendl;

  const float factor =
      confirmed ? kConfirmedScaleFactor : kUnconfirmedScaleFactor;
  const float box_width = box.GetWidth();
  const float box_height = box.GetHeight();
  const float start_size =
      std::max(kMinSquareSize / factor, std::min(box_width, box_height));
  const Point2f box_center = box.GetCenter();

  std::vector<DescriptorSet> sets;
  BoundingSquare square(box, start_size);
  while (true) {
    if (IsInsideFrame(square.ToBoundingBox(), width, height)) {
      DescriptorSet set;
      FillDescriptors(integral, square, &set);
      const float s = square.size_;
      const float square_center_x = square.x_ + s / 2.0f;
      const float square_center_y = square.y_ + s / 2.0f;
      set.scale_x_ = box_width / s;
      set.scale_y_ = box_height / s;
      set.offset_x_ = (box_center.x - square_center_x) / s;
      set.offset_y_ = (box_center.y - square_center_y) / s;
      sets.push_back(set);
    }
    const float next_size = square.size_ * factor;
    if (next_size < kMinSquareSize) break;
    square = BoundingSquare(square.ToBoundingBox(), next_size);
  }

  if (sets.empty()) return nullptr;
  return new ObjectExemplar(image, box, confirmed, sets);
}

// The codes of every feature at whole-pixel squares of one size, as the
// sliding windows test them. For such a square, (int)(x + size * left) is
// x + (int)(size * left) as long as the product's fraction keeps clear of
// the rounding of the sum, so all twelve corners of a feature sit at fixed
// offsets from the square's corner in the integral image. A feature whose
// product lies too close to a whole number, a frame too large for the
// argument, or a feature starting at column or row 0 go through CodeAt.
class VISTREL_HIDDEN ObjectDetector::LatticeCodes {
 public:
  LatticeCodes(const FeatureSet* feature_sets, float size, int width,
               int height, int stride) {
    // Every sum x + product stays below twice the larger frame side plus
    // the size, so it is rounded by at most half the spacing of floats
    // there, and so is the product itself. A product whose fraction keeps
    // that spacing away from a whole number truncates, added to any whole
    // x, to x plus its own truncation, summed in float or fused. A product
    // of exactly 0 adds nothing.
    const float magnitude = 2.0f * (std::max(width, height) + size);
    const float margin =
        std::nextafter(magnitude, 2.0f * magnitude) - magnitude;
    const bool bounded = std::isfinite(magnitude) && margin < 0.25f;
    for (int k = 0; k < kNumFeatureSets; ++k) {
      for (int j = 0; j < kFeaturesPerSet; ++j) {
        const BoundingBox& f = feature_sets[k].features_[j];
        Entry& e = entries_[kFeaturesPerSet * k + j];
        const float products[4] = {size * f.left_, size * f.top_,
                                   size * f.right_, size * f.bottom_};
        e.fixed = bounded;
        for (float v : products) {
          const float fraction = v - std::floor(v);
          const bool clear = v == 0.0f || (v > 0.0f && fraction >= margin &&
                                           fraction <= 1.0f - margin);
          if (!clear) e.fixed = false;
        }
        if (!e.fixed) continue;
        // Rows kept as element offsets from the square's corner.
        e.bounds = BoundsOf(static_cast<int>(products[0]), static_cast<int>(products[1]),
                            static_cast<int>(products[2]), static_cast<int>(products[3]));
        e.bounds.top_edge *= stride;
        e.bounds.upper_end *= stride;
        e.bounds.lower_edge *= stride;
        e.bounds.bottom *= stride;
      }
    }
  }

  // Whether feature c = 10 k + j has fixed corner offsets.
  bool Fixed(int c) const { return entries_[c].fixed; }
  // The code of feature c at the square whose corner element is at s, for
  // a fixed feature and a square off column and row 0.
  uint8_t FixedCode(const unsigned int* s, int c) const {
    const HalfBounds& b = entries_[c].bounds;
    return CodeFromRows(s + b.top_edge, s + b.upper_end, s + b.lower_edge, s + b.bottom, b);
  }

 private:
  struct Entry {
    bool fixed;
    // The half bounds, with the rows as element offsets from the square's
    // corner.
    HalfBounds bounds;
  };
  Entry entries_[kNumDescriptorCodes];
};

// The candidates of a scan, tested at a batch of squares at a time. The
// expected codes are kept as bit masks, 64 candidates to a block: for every
// feature and code value, the candidates of the block that expect that
// value. A square's code for a feature is computed once and updates the
// alive flags of a whole block by one AND. The squares of a batch advance
// together, feature by feature, so that the work of different squares
// overlaps instead of waiting on each other's early exits.
class VISTREL_HIDDEN ObjectDetector::CandidateScan {
 public:
  CandidateScan(const FeatureSet* feature_sets, const IntegralImage& integral,
                int n, CandidateDescriptor* candidates)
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
      const uint64_t bit = uint64_t{1} << (i % 64);
      const int block = i / 64;
      all_[block] |= bit;
      const uint8_t* codes = candidates[i].descriptor_set_->codes_;
      uint64_t* masks = &masks_[static_cast<size_t>(block) * kMasksPerBlock];
      for (int c = 0; c < kNumDescriptorCodes; ++c) {
        // A code no square can have (above 3) matches nowhere.
        if (codes[c] < 4) masks[4 * c + codes[c]] |= bit;
      }
    }
  }

  const CandidateDescriptor* candidates() const { return candidates_; }

  // Every candidate starts alive without votes at each square, which runs
  // through feature sets 0 ... 6 with the votes: after set k an alive
  // candidate gains a vote, one not alive goes on when it has at least
  // k - 4 votes, and a square is done once no candidate is alive.
  void TestSquares(const BoundingSquare* squares, int m) {
    Run(m, false, 0, kNumFeatureSets - 1, true, SquareCodes{this, squares});
  }
  // The same for whole-pixel squares of the lattice's size that keep off
  // column and row 0.
  void TestLatticeSquares(const LatticeCodes& lattice,
                          const BoundingSquare* squares, int m) {
    Reserve(m);
    for (int p = 0; p < m; ++p) {
      offsets_[p] = static_cast<int>(squares[p].y_) * stride_ +
                    static_cast<int>(squares[p].x_);
    }
    Run(m, false, 0, kNumFeatureSets - 1, true,
        LatticeSquareCodes{this, &lattice, squares});
  }
  // The same at one square, from the candidates' own votes and flags.
  void TestSquareFromCandidates(const BoundingSquare& square) {
    Run(1, true, 0, kNumFeatureSets - 1, true, SquareCodes{this, &square});
  }
  // Feature set k alone at one square, from the candidates' alive flags.
  void TestSetFromCandidates(int k, const BoundingSquare& square) {
    Run(1, true, k, k, false, SquareCodes{this, &square});
  }

  // f(square, candidate, votes) for every candidate with more than one
  // vote at the squares of the last batch, square by square, each in
  // candidate order.
  template <typename F>
  void ForEachWithVotes(F f) const {
    for (int p = 0; p < num_squares_; ++p) {
      for (int b = 0; b < blocks_; ++b) {
        for (uint64_t bits = two_[Index(b, p)]; bits != 0; bits &= bits - 1) {
          const int i = 64 * b + LowestBit(bits);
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
  void WriteBack() const {
    if (!tested_) return;
    for (int i = 0; i < n_; ++i) {
      const Last& last = last_[i / 64];
      int votes = base_votes_[i];
      for (int k = 0; k < kNumFeatureSets; ++k) {
        votes += static_cast<int>((last.voted[k] >> (i % 64)) & 1);
      }
      candidates_[i].votes_ = votes;
      candidates_[i].alive_ = ((last.alive >> (i % 64)) & 1) != 0;
    }
  }

 private:
  static constexpr int kMasksPerBlock = 4 * kNumDescriptorCodes;

  // The state of a block at the last square tested.
  struct Last {
    uint64_t alive;
    uint64_t voted[kNumFeatureSets];
  };

  // Codes of feature c (box f) at square p of the batch: Code always
  // applies, FixedCode when Fixed(c).
  struct SquareCodes {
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
  struct LatticeSquareCodes {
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

  size_t Index(int block, int p) const {
    return static_cast<size_t>(block) * capacity_ + p;
  }
  size_t VotedIndex(int block, int k, int p) const {
    return (static_cast<size_t>(block) * kNumFeatureSets + k) * capacity_ + p;
  }

  void Reserve(int m) {
    if (m <= capacity_) return;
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

  template <typename CodeOf>
  void Run(int m, bool from_candidates, int first_set, int last_set,
           bool count_votes, const CodeOf& code_of) {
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
        const int min_votes = k - 4;
        int kept = 0;
        for (int a = 0; a < num_active; ++a) {
          const int p = active_[a];
          const uint64_t now = alive[p];
          voted[p] = now;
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

bool ObjectDetector::IsInsideCurrentFrame(const BoundingBox& box) const {
  const Image<unsigned char>* image = image_data_->GetImage();
  return IsInsideFrame(box, image->GetWidth(), image->GetHeight());
}

BoundingBox ObjectDetector::GuessBox(const BoundingSquare& square,
                                     const DescriptorSet& set) {
  const float s = square.size_;
  const float dx = s * set.offset_x_;
  const float dy = s * set.offset_y_;
  BoundingBox box(square.x_ + dx, square.y_ + dy, square.x_ + s + dx,
                  square.y_ + s + dy);
  box.Scale(set.scale_x_, set.scale_y_);
  return box;
}

const ObjectExemplar& ObjectDetector::ExemplarOf(const Guess& guess) {
  return *guess.model_->exemplars()[guess.exemplar_index_];
}

const DescriptorSet& ObjectDetector::DescriptorSetOf(const Guess& guess) {
  return ExemplarOf(guess).descriptor_sets_[guess.descriptor_index_];
}

void ObjectDetector::Detect(const std::vector<const ObjectModel*>& models,
                            const std::vector<BoundingSquare>& squares,
                            std::vector<Guess>* guesses) const {
  if (models.empty() || image_data_ == nullptr) return;
  std::vector<Guess> raw;
  ScanFrameForCandidates(models, squares, &raw);
  RefineGuesses(models, raw, guesses);
}

void ObjectDetector::ScanFrameForCandidates(
    const std::vector<const ObjectModel*>& models,
    const std::vector<BoundingSquare>& squares,
    std::vector<Guess>* raw) const {
  int n = 0;
  CandidateDescriptor* candidates = CreateCandidateDescriptors(models, &n);
  ScanFrameAtPositions(squares, n, candidates, raw);
  ScanFrameAllSizes(n, candidates, raw);
  delete[] candidates;
}

CandidateDescriptor* ObjectDetector::CreateCandidateDescriptors(
    const std::vector<const ObjectModel*>& models, int* n) const {
  int count = 0;
  for (const ObjectModel* model : models) {
    for (const ObjectExemplar* exemplar : model->exemplars()) {
      if (exemplar->confirmed_) {
        count += static_cast<int>(exemplar->descriptor_sets_.size());
      }
    }
  }
  *n = count;
  if (count == 0) return nullptr;
  CandidateDescriptor* candidates = new CandidateDescriptor[count];
  int written = 0;
  for (const ObjectModel* model : models) {
    written += model->FillCandidates(candidates + written);
  }
  return candidates;
}

void ObjectDetector::ScanFrameAtPositions(
    const std::vector<BoundingSquare>& squares, int n,
    CandidateDescriptor* candidates, std::vector<Guess>* raw) const {
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  std::vector<BoundingSquare> batch(squares);
  TestAndAddGuesses(&batch, &scan, raw);
  scan.WriteBack();
}

void ObjectDetector::ScanFrameAllSizes(int n, CandidateDescriptor* candidates,
                                       std::vector<Guess>* raw) const {
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  float size = kMinWindowSize;
  for (int i = 0; i < kNumWindowSizes; ++i) {
    SlidingWindow(size, &scan, raw);
    size *= kWindowScaleFactor;
  }
  scan.WriteBack();
}

void ObjectDetector::ScanFrameSlidingWindow(float size, int n,
                                            CandidateDescriptor* candidates,
                                            std::vector<Guess>* raw) const {
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  SlidingWindow(size, &scan, raw);
  scan.WriteBack();
}

void ObjectDetector::SlidingWindow(float size, CandidateScan* scan,
                                   std::vector<Guess>* raw) const {
  const int ox = static_cast<int>(lrand48() % kWindowStep);
  const int oy = static_cast<int>(lrand48() % kWindowStep);
  const Image<unsigned char>& image = *image_data_->GetImage();
  const double end_x = (image.GetWidth() - 1) - kFrameEdgeMargin - size;
  const double end_y = (image.GetHeight() - 1) - kFrameEdgeMargin - size;
  const LatticeCodes lattice(feature_sets_, size, image.GetWidth(),
                             image.GetHeight(),
                             image_data_->GetIntegralImage()->stride());
  // One row of windows at a time. A window at column or row 0 goes through
  // the general codes: its features starting there leave out corners.
  std::vector<BoundingSquare> edge;
  std::vector<BoundingSquare> row;
  row.reserve(image.GetWidth() / kWindowStep + 1);
  for (int y = oy; y < end_y; y += kWindowStep) {
    edge.clear();
    row.clear();
    for (int x = ox; x < end_x; x += kWindowStep) {
      const BoundingSquare square(static_cast<float>(x),
                                  static_cast<float>(y), size);
      if (x == 0 || y == 0) {
        edge.push_back(square);
      } else {
        row.push_back(square);
      }
    }
    // The edge windows come first in their row (x = 0) or make it up.
    TestAndAddGuesses(&edge, scan, raw);
    TestAndAddGuesses(&row, scan, raw, &lattice);
  }
}

void ObjectDetector::ScanFrameFoveal(float size, int n,
                                     CandidateDescriptor* candidates,
                                     std::vector<Guess>* raw) const {
  const Image<unsigned char>& image = *image_data_->GetImage();
  const float center_x = static_cast<float>(
      ((image.GetWidth() - 1) - kFrameEdgeMargin - size) / 2.0);
  const float center_y = static_cast<float>(
      ((image.GetHeight() - 1) - kFrameEdgeMargin - size) / 2.0);
  std::vector<BoundingSquare> squares;
  squares.reserve(kNumFovealDraws);
  for (int i = 0; i < kNumFovealDraws; ++i) {
    const float dx = FovealOffset(center_x);
    const float dy = FovealOffset(center_y);
    squares.push_back(BoundingSquare(center_x + dx, center_y + dy, size));
  }
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  TestAndAddGuesses(&squares, &scan, raw);
  scan.WriteBack();
}

void ObjectDetector::ScanCenter(float size, int n,
                                CandidateDescriptor* candidates,
                                std::vector<Guess>* raw) const {
  const Image<unsigned char>& image = *image_data_->GetImage();
  const float center_x = static_cast<float>(
      ((image.GetWidth() - 1) - kFrameEdgeMargin - size) / 2.0);
  const float center_y = static_cast<float>(
      ((image.GetHeight() - 1) - kFrameEdgeMargin - size) / 2.0);
  TestAndAddGuessesFromPosition(BoundingSquare(center_x, center_y, size), n,
                                candidates, raw);
}

void ObjectDetector::TestAndAddGuessesFromPosition(
    const BoundingSquare& square, int n, CandidateDescriptor* candidates,
    std::vector<Guess>* raw) const {
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  std::vector<BoundingSquare> batch(1, square);
  TestAndAddGuesses(&batch, &scan, raw);
  scan.WriteBack();
}

void ObjectDetector::TestAndAddGuesses(std::vector<BoundingSquare>* squares,
                                       CandidateScan* scan,
                                       std::vector<Guess>* raw,
                                       const LatticeCodes* lattice) const {
  // Squares outside the frame are not tested.
  size_t kept = 0;
  for (size_t i = 0; i < squares->size(); ++i) {
    const BoundingSquare& square = (*squares)[i];
    if (IsInsideCurrentFrame(square.ToBoundingBox())) {
      (*squares)[kept++] = square;
    }
  }
  squares->erase(squares->begin() + kept, squares->end());
  if (kept == 0) return;
  if (lattice != nullptr) {
    scan->TestLatticeSquares(*lattice, squares->data(),
                             static_cast<int>(kept));
  } else {
    scan->TestSquares(squares->data(), static_cast<int>(kept));
  }
  const CandidateDescriptor* candidates = scan->candidates();
  scan->ForEachWithVotes([&](int p, int i, int votes) {
    AddGuess((*squares)[p], candidates[i], votes, raw);
  });
}

void ObjectDetector::TestDescriptorsAtPosition(
    const BoundingSquare& square, int n,
    CandidateDescriptor* candidates) const {
  if (!IsInsideCurrentFrame(square.ToBoundingBox())) {
    for (int i = 0; i < n; ++i) candidates[i].alive_ = false;
    return;
  }
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  scan.TestSquareFromCandidates(square);
  scan.WriteBack();
}

void ObjectDetector::TestDescriptorsAtPositionAgainstFeatureSet(
    int set, const BoundingSquare& square, int n,
    CandidateDescriptor* candidates) const {
  if (!IsInsideCurrentFrame(square.ToBoundingBox())) {
    for (int i = 0; i < n; ++i) candidates[i].alive_ = false;
    return;
  }
  CandidateScan scan(feature_sets_, *image_data_->GetIntegralImage(), n,
                     candidates);
  scan.TestSetFromCandidates(set, square);
  scan.WriteBack();
}

void ObjectDetector::ConvertCandidatesToGuesses(
    const BoundingSquare& square, int n, const CandidateDescriptor* candidates,
    std::vector<Guess>* raw) const {
  for (int i = 0; i < n; ++i) {
    if (candidates[i].votes_ > 1) {
      AddGuess(square, candidates[i], candidates[i].votes_, raw);
    }
  }
}

void ObjectDetector::AddGuess(const BoundingSquare& square,
                              const CandidateDescriptor& candidate, int votes,
                              std::vector<Guess>* raw) const {
  Guess guess(candidate.model_, candidate.exemplar_index_,
              candidate.descriptor_index_, square, -1, -FLT_MAX);
  const BoundingBox box = GuessBox(square, *candidate.descriptor_set_);
  if (!IsInsideCurrentFrame(box)) return;
  guess.response_ = votes;
  guess.correlation_ = ComputeCorrelation(
      box, *candidate.model_->exemplars()[candidate.exemplar_index_]);
  if (guess.correlation_ > kMinGuessCorrelation) raw->push_back(guess);
}

int ObjectDetector::GetFeatureSetResponseAtPosition(
    const BoundingSquare& square, int min_response,
    const DescriptorSet& set) const {
  // Outside the frame the codes are not defined: nothing matches there.
  if (!IsInsideCurrentFrame(square.ToBoundingBox())) return 0;
  const IntegralImage& integral = *image_data_->GetIntegralImage();
  const unsigned int* sums = integral.data();
  const int stride = integral.stride();
  const int max_failed = kNumFeatureSets - min_response;
  int matched = 0;
  int failed = 0;
  for (int k = 0; k < kNumFeatureSets; ++k) {
    const BoundingBox* features = feature_sets_[k].features_;
    bool all_equal = true;
    for (int j = 0; j < kFeaturesPerSet && all_equal; ++j) {
      all_equal = CodeAt(sums, stride, features[j], square.x_, square.y_,
                         square.size_) == set.codes_[kFeaturesPerSet * k + j];
    }
    if (all_equal) {
      ++matched;
    } else if (++failed > max_failed) {
      break;
    }
  }
  return matched;
}

float ObjectDetector::ComputeCorrelation(const BoundingBox& box,
                                         const ObjectExemplar& exemplar) const {
  FillPatchFromBox(*image_data_->GetImage(), box, &scratch_patch_);
  NormalizePatch(&scratch_patch_);
  return ComputePatchCorrelation(scratch_patch_, exemplar.patch_);
}

void ObjectDetector::RefineGuesses(
    const std::vector<const ObjectModel*>& models,
    const std::vector<Guess>& raw, std::vector<Guess>* guesses) const {
  const size_t first = guesses->size();
  for (const ObjectModel* model : models) {
    const Guess* best = nullptr;
    for (const Guess& guess : raw) {
      if (guess.model_ != model) continue;
      if (best == nullptr || guess.correlation_ > best->correlation_) {
        best = &guess;
      }
    }
    if (best != nullptr) guesses->push_back(*best);
  }
  for (size_t i = first; i < guesses->size(); ++i) {
    Guess* guess = &(*guesses)[i];
    const BoundingBox box = GuessBox(guess->square_, DescriptorSetOf(*guess));
    if (!IsInsideCurrentFrame(box)) continue;
    while (TweakGuess(kCoarseTweakStep, guess)) {
    }
    while (TweakGuess(kFineTweakStep, guess)) {
    }
  }
}

bool ObjectDetector::TweakGuess(float step, Guess* guess) const {
  const BoundingSquare square = guess->square_;
  const float shifts[3] = {-step, 0.0f, step};
  bool improved = false;
  for (float dx : shifts) {
    for (float dy : shifts) {
      if (dx == 0.0f && dy == 0.0f) continue;
      if (UpdateIfBetterShifted(square, dx, dy, guess)) improved = true;
    }
  }
  return improved;
}

bool ObjectDetector::UpdateIfBetterShifted(const BoundingSquare& square,
                                           float dx, float dy,
                                           Guess* guess) const {
  const BoundingSquare shifted(square.x_ + dx, square.y_ + dy, square.size_);
  if (!IsInsideCurrentFrame(shifted.ToBoundingBox())) return false;
  const DescriptorSet& set = DescriptorSetOf(*guess);
  const BoundingBox box = GuessBox(shifted, set);
  if (!IsInsideCurrentFrame(box)) return false;

  aout_v << "Checking at " << square << aendl;

  const int response =
      GetFeatureSetResponseAtPosition(shifted, guess->response_, set);
  if (response < guess->response_) return false;
  const float correlation = ComputeCorrelation(box, ExemplarOf(*guess));
  if (!(correlation > guess->correlation_)) return false;

  guess->square_ = shifted;
  guess->response_ = response;
  guess->correlation_ = correlation;
  return true;
}

}  // namespace client_vision
}  // namespace vistrel
