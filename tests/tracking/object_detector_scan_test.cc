// The detector's search of a frame: candidates from the models, the vote
// rule at a square, the sliding-window scan and the given squares checked
// against a plain transcription of the rule, guesses, their refinement and
// Detect as a whole.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/android_log_stream.h"
#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "foundation/integral_image.h"
#include "support/captured_log.h"
#include "support/scoped_random_seed.h"
#include "support/value_noise.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/descriptor_set.h"
#include "tracking/detector_scan.h"
#include "tracking/object_detector.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_model.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::CapturedLog;

using vistrel_test::ScopedRandomSeed;

using vistrel_test::HashNoise;
using vistrel_test::ValueNoise;

// Rounds half up and clamps before the cast, since converting a float outside 0..255 to unsigned
// char is undefined. For example 127.5 gives floor(128.0) = 128, and -3.2 gives floor(-2.7) = -3,
// which is clamped to 0.
unsigned char Grey(float v) {
  v = std::floor(v + 0.5f);
  return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A textured frame; inside each of the `pasted` squares of side
// kPatchSide, a second texture, the same in every square.
constexpr int kPatchSide = 64;
// The background is sampled at frame coordinates and the pasted texture at coordinates relative to
// its square's corner. Two frames with the same seed but different `pasted` points therefore show
// the same target in different places, which the Detect tests rely on.
std::vector<unsigned char> TexturedFrame(
    int width, int height, uint32_t seed,
    const std::vector<Point2f>& pasted = {}) {
  // The cast comes before the multiplication so that the product is computed in size_t rather than
  // int.
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float v = 128.0f + 70.0f * (0.6f * ValueNoise(seed, x, y, 6.0f) +
                                  0.4f * ValueNoise(seed + 1, x, y, 3.0f));
      // A pasted texture replaces v instead of blending with it, so where squares overlap the last
      // one in the list wins.
      for (const Point2f& p : pasted) {
        const float u = x - p.x;
        const float w = y - p.y;
        // The square is half-open: at corner 50 it covers columns 50 to 113, and column 114 is
        // background again.
        if (u >= 0 && w >= 0 && u < kPatchSide && w < kPatchSide) {
          v = 128.0f + 110.0f * (0.65f * ValueNoise(seed + 7, u, w, 16.0f) +
                                 0.35f * ValueNoise(seed + 8, u, w, 7.0f));
        }
      }
      frame[static_cast<size_t>(y) * width + x] = Grey(v);
    }
  }
  return frame;
}

// The codes of a square with the geometry of a box equal to the square.
DescriptorSet SetAt(const ObjectDetector& detector,
                    const IntegralImage& integral,
                    const BoundingSquare& square) {
  // FillDescriptors is given the codes to fill; the four geometry fields are set by hand
  // afterwards. Scale 1 and offset 0 make GuessBox return the square itself, so a guess from this
  // set is correlated over the same pixels its codes came from.
  DescriptorSet set;
  detector.FillDescriptors(integral, square, &set);
  set.scale_x_ = 1.0f;
  set.scale_y_ = 1.0f;
  set.offset_x_ = 0.0f;
  set.offset_y_ = 0.0f;
  return set;
}

// An exemplar for a model to take.
std::unique_ptr<ObjectExemplar> NewExemplar(const Image<unsigned char>& image,
                                            const BoundingBox& box, bool confirmed,
                                            const std::vector<DescriptorSet>& sets) {
  return std::make_unique<ObjectExemplar>(image, box, confirmed, sets);
}

// Changes every code of the feature sets in `sets` (bit k for set k) at
// feature `feature`.
void Corrupt(DescriptorSet* set, unsigned sets, int feature) {
  // Flipping the lowest bit guarantees a code different from the original, but a second call with
  // the same arguments restores it. The mask is read bit by bit: 0x1C is binary 0011100, so sets
  // 2, 3 and 4 each get one wrong code, which is enough to make the whole set miss.
  for (int k = 0; k < kNumFeatureSets; ++k) {
    if (sets & (1u << k)) set->codes_[kFeaturesPerSet * k + feature] ^= 1;
  }
}

// Holds one frame with its integral image, a detector set to that frame, and the models the tests
// build from it. The tests call the stages through scan_, which is built on the same detector, so
// after Show they work on the new frame.
class DetectorScanTest : public testing::Test {
 protected:
  // Several tests below depend on these sizes in their worked numbers: the last column is 159 and
  // the last row 119.
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  DetectorScanTest() : data_(kWidth, kHeight) { Show(TexturedFrame(kWidth, kHeight, 5)); }

  // Replaces the current frame. The bytes are first stored in frame_, so the pointer handed to
  // SetData remains valid until the next Show whatever happens to the caller's vector. Models
  // added earlier stay in place, which lets a test describe a target in one frame and look for it
  // in another.
  void Show(const std::vector<unsigned char>& frame) {
    frame_ = frame;
    data_.SetData(frame_.data(), 0);
    detector_.SetImageData(&data_);
  }
  const IntegralImage& integral() const { return *data_.GetIntegralImage(); }
  const Image<unsigned char>& image() const { return *data_.GetImage(); }

  // A model of one confirmed exemplar with the given sets, its patch taken
  // in the box.
  ObjectModel* AddModel(const BoundingBox& box,
                        const std::vector<DescriptorSet>& sets) {
    // models_ owns the model through a unique_ptr, so the returned pointer stays valid when later
    // calls make the vector grow.
    models_.emplace_back(new ObjectModel());
    models_.back()->MaybeAddExample(NewExemplar(image(), box, true, sets));
    return models_.back().get();
  }

  // FillCandidates writes through a bare pointer without being told the room available, so the
  // buffer is made large first and then cut to the returned count. A model passed here must give
  // at most 64 candidates.
  std::vector<CandidateDescriptor> CandidatesOf(const ObjectModel& model) {
    std::vector<CandidateDescriptor> out(64);
    out.resize(model.FillCandidates(out.data()));
    return out;
  }

  // The detector's feature sets do not depend on the tests run before.
  ScopedRandomSeed seed_{1234};
  std::vector<unsigned char> frame_;
  ImageData data_;
  // Members are initialised in declaration order, so the detector is constructed after seed_ has
  // set the random sequence and before scan_ is built from it. Moving it above seed_ would make
  // its feature sets depend on earlier tests again.
  ObjectDetector detector_;
  // The detector's stages, on its current image data.
  const DetectorScan scan_{detector_};
  std::vector<std::unique_ptr<ObjectModel>> models_;
};

// ---- Candidates -----------------------------------------------------------

TEST_F(DetectorScanTest, CandidatesComeFromTheConfirmedExemplarsOnly) {
  const BoundingSquare square(10, 10, 32);
  const DescriptorSet set = SetAt(detector_, integral(), square);
  // Three sets in the first exemplar and two in the second, so the count alone shows which
  // exemplar the candidates came from.
  ObjectModel first;
  first.MaybeAddExample(NewExemplar(image(), square.ToBoundingBox(), true,
                                    {set, set, set}));
  first.MaybeAddExample(NewExemplar(image(), square.ToBoundingBox(), true,
                                    {set, set}));
  // The first exemplar no longer counts.
  first.exemplars()[0]->confirmed_ = false;
  ObjectModel second;
  second.MaybeAddExample(NewExemplar(image(), square.ToBoundingBox(), true,
                                     {set}));
  // Taken in as confirmed and switched off afterwards, so the model does hold an exemplar but has
  // none that counts.
  ObjectModel unconfirmed;
  unconfirmed.MaybeAddExample(NewExemplar(
      image(), square.ToBoundingBox(), true, {set, set}));
  unconfirmed.exemplars()[0]->confirmed_ = false;

  // The slots are filled with values FillCandidates should overwrite, so a slot left untouched can
  // be told from one that was reset. There are more slots than candidates to show where the
  // writing stops.
  std::vector<CandidateDescriptor> out(8);
  for (CandidateDescriptor& c : out) {
    c.votes_ = 9;
    c.alive_ = true;
  }
  ASSERT_EQ(first.FillCandidates(out.data()), 2);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(out[d].model_, &first) << d;
    EXPECT_EQ(out[d].exemplar_index_, 1) << d;
    EXPECT_EQ(out[d].descriptor_index_, d) << d;
    // The candidate points at the exemplar's own descriptor set, not at a copy, so the model has
    // to outlive its candidates.
    EXPECT_EQ(out[d].descriptor_set_,
              &first.exemplars()[1]->descriptor_sets_[d])
        << d;
    EXPECT_EQ(out[d].votes_, 0) << d;
    EXPECT_FALSE(out[d].alive_) << d;
  }
  EXPECT_EQ(out[2].votes_, 9);  // nothing written beyond the count
  EXPECT_EQ(unconfirmed.FillCandidates(out.data()), 0);

  // Starts with five entries to show that the earlier contents are dropped rather than appended
  // to.
  std::vector<CandidateDescriptor> all(5);
  scan_.CreateCandidateDescriptors({&second, &unconfirmed, &first}, &all);
  // One from `second`, none from `unconfirmed` and two from `first` make three, in the order in
  // which the models are passed.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].model_, &second);
  EXPECT_EQ(all[1].model_, &first);
  EXPECT_EQ(all[2].model_, &first);
  EXPECT_EQ(all[2].descriptor_index_, 1);

  scan_.CreateCandidateDescriptors({&unconfirmed}, &all);
  EXPECT_TRUE(all.empty());
  // Made non-empty again, since otherwise the empty model list would be tested on a vector that
  // was empty already.
  all.resize(2);
  scan_.CreateCandidateDescriptors({}, &all);
  EXPECT_TRUE(all.empty());
}

// ---- The vote rule at one square --------------------------------------------

TEST_F(DetectorScanTest, VotesCountCompleteSetsAndMissedEarlySetsAreForgiven) {
  // The expected numbers follow the rule spelled out in ReferenceVotes: an alive candidate that
  // matches all of set k gains a vote, and one that is not alive after set k is revived if its
  // votes are at least k - 4. With only set 0 matching, 1 vote passes set 5 (1 >= 1) but not set 6
  // (1 >= 2 fails), so it ends at 1 and not alive.
  struct Case {
    const char* name;
    unsigned corrupted;  // bit k: feature set k does not match
    int feature;         // the feature whose code is changed
    int votes_before;    // TestDescriptorsAtPosition starts from these
    bool alive_before;
    int votes;
    bool alive;
  } cases[] = {
      {"every set", 0x00, 0, 0, true, 7, true},
      // Revived after sets 2, 3 and 4, it votes again in 5 and 6.
      {"sets 0, 1, 5, 6", 0x1C, 0, 0, true, 4, true},
      {"sets 0, 1, 5, 6, last feature changed", 0x1C, 9, 0, true, 4, true},
      {"sets 0, 1, 5 and 6 of a candidate not alive", 0x1C, 3, 0, false, 3,
       true},
      // One vote carries it into set 6, which it misses with too few.
      {"set 0 only", 0x7E, 0, 0, true, 1, false},
      {"set 4 only", 0x6F, 5, 0, true, 1, false},
      // From set 5 on it needs a vote to go on.
      {"sets 5 and 6 only", 0x1F, 0, 0, true, 2, true},
      {"set 6 only", 0x3F, 0, 0, true, 0, false},
      {"no set", 0x7F, 0, 0, true, 0, false},
      {"sets 0, 1", 0x7C, 2, 0, true, 2, true},
      {"sets 0, 1, 5", 0x5C, 2, 0, true, 3, true},
      {"no set, with three votes already", 0x7F, 0, 3, false, 3, true},
  };
  const BoundingSquare square(21.5f, 17.25f, 45.0f);
  const DescriptorSet truth = SetAt(detector_, integral(), square);
  // All cases become sets of one exemplar in table order, so candidate i belongs to case i. The
  // size check further down guards that pairing before the arrays are indexed together.
  std::vector<DescriptorSet> sets;
  for (const Case& c : cases) {
    sets.push_back(truth);
    Corrupt(&sets.back(), c.corrupted, c.feature);
  }
  ObjectModel* model = AddModel(square.ToBoundingBox(), sets);
  std::vector<CandidateDescriptor> candidates = CandidatesOf(*model);
  ASSERT_EQ(candidates.size(), sizeof(cases) / sizeof(cases[0]));

  // All at once, and each alone: a candidate's votes do not depend on the
  // others.
  for (size_t i = 0; i < candidates.size(); ++i) {
    candidates[i].votes_ = cases[i].votes_before;
    candidates[i].alive_ = cases[i].alive_before;
  }
  // This call continues from the votes and flags it is given. That is why the case starting with
  // three votes and no matching set still ends with three and alive: 3 >= 6 - 4 revives it after
  // the last set.
  scan_.TestDescriptorsAtPosition(square, static_cast<int>(candidates.size()),
                                      candidates.data());
  for (size_t i = 0; i < candidates.size(); ++i) {
    EXPECT_EQ(candidates[i].votes_, cases[i].votes) << cases[i].name;
    EXPECT_EQ(candidates[i].alive_, cases[i].alive) << cases[i].name;

    // Copied after the joint test, so both votes and flag have to be put back to the starting
    // values before it is tested alone.
    CandidateDescriptor alone = candidates[i];
    alone.votes_ = cases[i].votes_before;
    alone.alive_ = cases[i].alive_before;
    scan_.TestDescriptorsAtPosition(square, 1, &alone);
    EXPECT_EQ(alone.votes_, cases[i].votes) << cases[i].name << " alone";
    EXPECT_EQ(alone.alive_, cases[i].alive) << cases[i].name << " alone";
  }

  // A fresh test from the position resets them: the worked candidate
  // (sets 0, 1, 5, 6) ends with 4 votes again.
  std::vector<Guess> raw;
  // Unlike TestDescriptorsAtPosition, this call clears the votes and sets the alive flags before
  // testing.
  scan_.TestAndAddGuessesFromPosition(
      square, static_cast<int>(candidates.size()), candidates.data(), &raw);
  EXPECT_EQ(candidates[1].votes_, 4);
  // Case 11 matches no set and had its 3 votes only from the starting state; once those are
  // cleared it ends at 0.
  EXPECT_EQ(candidates[11].votes_, 0);
}

// One feature set is just the comparison step of the vote rule: it neither counts votes nor
// revives. Those belong to the loop over the sets, so the votes must stay at 2 throughout.
TEST_F(DetectorScanTest, OneFeatureSetTestOnlyTurnsAliveCandidatesOff) {
  const BoundingSquare square(30, 20, 32);
  DescriptorSet match = SetAt(detector_, integral(), square);
  DescriptorSet first_wrong = match;
  // One copy differs in the first feature of set 3 and the other in the last, so a comparison that
  // stopped short at either end of the set would show up.
  Corrupt(&first_wrong, 1u << 3, 0);
  DescriptorSet last_wrong = match;
  Corrupt(&last_wrong, 1u << 3, 9);
  ObjectModel* model = AddModel(square.ToBoundingBox(),
                                {match, first_wrong, last_wrong, first_wrong});
  std::vector<CandidateDescriptor> c = CandidatesOf(*model);
  for (CandidateDescriptor& candidate : c) {
    candidate.alive_ = true;
    candidate.votes_ = 2;
  }
  // This candidate mismatches in set 3 but matches in set 2. Starting it as not alive in both
  // rounds shows that even a full match does not turn it on.
  c[3].alive_ = false;
  scan_.TestDescriptorsAtPositionAgainstFeatureSet(3, square, 4, c.data());
  EXPECT_TRUE(c[0].alive_);
  EXPECT_FALSE(c[1].alive_);
  EXPECT_FALSE(c[2].alive_);
  EXPECT_FALSE(c[3].alive_);
  for (const CandidateDescriptor& candidate : c) EXPECT_EQ(candidate.votes_, 2);
  // Set 2 matches all of them; the one not alive stays so.
  for (CandidateDescriptor& candidate : c) candidate.alive_ = true;
  c[3].alive_ = false;
  scan_.TestDescriptorsAtPositionAgainstFeatureSet(2, square, 4, c.data());
  EXPECT_TRUE(c[0].alive_ && c[1].alive_ && c[2].alive_);
  EXPECT_FALSE(c[3].alive_);
}

TEST_F(DetectorScanTest, ASquareOutsideTheFrameMatchesNothing) {
  const BoundingSquare inside(10, 10, 40);
  const DescriptorSet set = SetAt(detector_, integral(), inside);
  ObjectModel* model = AddModel(inside.ToBoundingBox(), {set});
  // The squares cross the edges one by one. The third ends at 120 + 40 = 160, past the last column
  // 159, the fourth ends at 90 + 40 = 130, past the last row 119, and the second leaves by only
  // half a pixel.
  const BoundingSquare outside[] = {
      BoundingSquare(-1, 10, 40), BoundingSquare(10, -0.5f, 40),
      BoundingSquare(kWidth - 40, 10, 40), BoundingSquare(10, kHeight - 30, 40),
      BoundingSquare(-500, -500, 40)};
  for (const BoundingSquare& square : outside) {
    std::vector<CandidateDescriptor> c = CandidatesOf(*model);
    c[0].alive_ = true;
    c[0].votes_ = 1;
    scan_.TestDescriptorsAtPosition(square, 1, c.data());
    // Outside the frame the candidate counts as a miss and is not revived, although its vote would
    // have carried it through the early sets. The vote itself is kept.
    EXPECT_FALSE(c[0].alive_) << square.x_ << "," << square.y_;
    EXPECT_EQ(c[0].votes_, 1) << square.x_ << "," << square.y_;
    c[0].alive_ = true;
    scan_.TestDescriptorsAtPositionAgainstFeatureSet(0, square, 1, c.data());
    EXPECT_FALSE(c[0].alive_) << square.x_ << "," << square.y_;
    // The codes were taken from a square inside the frame, so the zero comes from the position and
    // not from a failed minimum, which is 0 here.
    EXPECT_EQ(scan_.GetFeatureSetResponseAtPosition(square, 0, set), 0)
        << square.x_ << "," << square.y_;
    // Not tested at all: the candidates keep their state.
    std::vector<Guess> raw;
    // The position test leaves before its reset when the square is outside, so the 6 votes and the
    // flag survive. A caller must not take a candidate's votes as belonging to the last square it
    // passed.
    c[0].votes_ = 6;
    c[0].alive_ = true;
    scan_.TestAndAddGuessesFromPosition(square, 1, c.data(), &raw);
    EXPECT_TRUE(raw.empty());
    EXPECT_EQ(c[0].votes_, 6);
    EXPECT_TRUE(c[0].alive_);
  }
}

// With a minimum m, 7 - m failed sets are tolerated and the next failure ends the count with the
// matches found so far. The result can then be lower than the true count, so it only tells the
// caller that the minimum was missed: with sets 2-4 wrong the full count is 4, but minimum 5
// returns 2.
TEST_F(DetectorScanTest, FeatureSetResponseGivesUpOnceTheMinimumIsOutOfReach) {
  struct Case {
    const char* name;
    unsigned corrupted;
    int min_response;
    int expected;
  } cases[] = {
      {"all sets", 0x00, 7, 7},
      {"sets 2-4 wrong, no minimum", 0x1C, 0, 4},
      {"sets 2-4 wrong, minimum 4 still reachable", 0x1C, 4, 4},
      // 7 - 5 = 2 failures allowed: the third (set 4) ends the count.
      {"sets 2-4 wrong, minimum 5", 0x1C, 5, 2},
      // No failure allowed: set 2 ends it.
      {"sets 2-4 wrong, minimum 7", 0x1C, 7, 2},
      {"only set 6 right, minimum 1 still reachable", 0x3F, 1, 1},
      {"only set 6 right, minimum 2", 0x3F, 2, 0},
      {"only set 6 right, minimum 0", 0x3F, 0, 1},
      {"none", 0x7F, 0, 0},
      {"minimum above every set", 0x00, 8, 7},
  };
  const BoundingSquare square(40.25f, 30.5f, 50.0f);
  for (const Case& c : cases) {
    // Built afresh for each case, because Corrupt flips bits and a second flip on the same set
    // would undo the first.
    DescriptorSet set = SetAt(detector_, integral(), square);
    Corrupt(&set, c.corrupted, 4);
    EXPECT_EQ(scan_.GetFeatureSetResponseAtPosition(square, c.min_response,
                                                        set),
              c.expected)
        << c.name;
  }
}

// ---- Guesses -----------------------------------------------------------------

TEST(GuessBoxTest, OffsetThenScaleAboutTheCentre) {
  // The offset is measured in square sides and is applied before the scaling. In the second case
  // 0.25 * 40 = 10 and -0.1 * 40 = -4 move the square, then the width becomes 40 * 1.5 = 60 and
  // the height 40 * 0.5 = 20 about the centre (50, 46). The third case ends at x = -2.5, so the
  // box is not clipped to the frame.
  struct Case {
    const char* name;
    BoundingSquare square;
    float scale_x, scale_y, offset_x, offset_y;
    BoundingBox expected;
  } cases[] = {
      {"the square itself", BoundingSquare(20, 30, 40), 1, 1, 0, 0,
       BoundingBox(20, 30, 60, 70)},
      // Moved by (10, -4) to (30, 26, 70, 66), centre (50, 46).
      {"moved, then wider and lower", BoundingSquare(20, 30, 40), 1.5f, 0.5f,
       0.25f, -0.1f, BoundingBox(20, 36, 80, 56)},
      {"moved left and down", BoundingSquare(5.5f, 7.25f, 16), 1, 2, -0.5f,
       0.75f, BoundingBox(-2.5f, 11.25f, 13.5f, 43.25f)},
  };
  for (const Case& c : cases) {
    DescriptorSet set;
    // The expected boxes depend on the square and the four geometry fields; the codes are given a
    // defined value all the same.
    std::memset(set.codes_, 0, sizeof(set.codes_));
    set.scale_x_ = c.scale_x;
    set.scale_y_ = c.scale_y;
    set.offset_x_ = c.offset_x;
    set.offset_y_ = c.offset_y;
    const BoundingBox box = ObjectDetector::GuessBox(c.square, set);
    EXPECT_NEAR(box.left_, c.expected.left_, 1e-4) << c.name;
    EXPECT_NEAR(box.top_, c.expected.top_, 1e-4) << c.name;
    EXPECT_NEAR(box.right_, c.expected.right_, 1e-4) << c.name;
    EXPECT_NEAR(box.bottom_, c.expected.bottom_, 1e-4) << c.name;
  }
}

// Checks the round trip: the scale and offset that CreateNewExample stores with a set must lead
// GuessBox from the set's square back to the box that was described.
TEST_F(DetectorScanTest, GuessBoxPlacesTheExemplarBoxAtItsSquare) {
  const BoundingBox box(37.0f, 22.0f, 137.0f, 82.0f);  // 100 x 60
  std::unique_ptr<ObjectExemplar> exemplar(
      detector_.CreateNewExample(image(), integral(), box, true));
  ASSERT_NE(exemplar, nullptr);
  // The squares CreateNewExample describes: sides 60, 42.4, 30, 21.2.
  ASSERT_EQ(exemplar->descriptor_sets_.size(), 4u);
  // The first square has the box's shorter side, 60. The loop relies on the sets being stored from
  // the largest square to the smallest.
  BoundingSquare square(box, 60.0f);
  for (const DescriptorSet& set : exemplar->descriptor_sets_) {
    const BoundingBox guess = ObjectDetector::GuessBox(square, set);
    EXPECT_NEAR(guess.left_, box.left_, 1e-3) << square.size_;
    EXPECT_NEAR(guess.top_, box.top_, 1e-3) << square.size_;
    EXPECT_NEAR(guess.right_, box.right_, 1e-3) << square.size_;
    EXPECT_NEAR(guess.bottom_, box.bottom_, 1e-3) << square.size_;
    // Moved with the square.
    const BoundingBox moved = ObjectDetector::GuessBox(
        BoundingSquare(square.x_ + 5, square.y_ - 3, square.size_), set);
    EXPECT_NEAR(moved.left_, box.left_ + 5, 1e-3);
    EXPECT_NEAR(moved.bottom_, box.bottom_ - 3, 1e-3);
    // Shrinks the square about its own centre by 1 / sqrt(2) for the next set: 60, 42.4, 30, 21.2.
    square = BoundingSquare(square.ToBoundingBox(), square.size_ * 0.70710677f);
  }
}

TEST_F(DetectorScanTest, CorrelationSamplesTheCurrentFrameInTheBox) {
  const BoundingBox box(12.5f, 7.25f, 70.0f, 50.0f);
  // Made without descriptor sets, since the correlation reads just the exemplar's patch.
  ObjectExemplar exemplar(image(), BoundingBox(60, 40, 100, 90), true, {});
  Image<float> patch(kPatchSize, kPatchSize);
  FillPatchFromBox(image(), box, &patch);
  NormalizePatch(&patch);
  // Compared exactly: the expected value takes the same steps in the same order, so there is no
  // rounding difference to allow for.
  EXPECT_EQ(scan_.ComputeCorrelation(box, exemplar),
            ComputePatchCorrelation(patch, exemplar.patch_));
  ObjectExemplar same(image(), box, true, {});
  // A patch compared with itself correlates at 1 up to rounding, which shows that both sides are
  // normalised in the same way.
  EXPECT_NEAR(scan_.ComputeCorrelation(box, same), 1.0f, 1e-5);
}

// Three filters are tested together: at least 2 votes, a guessed box inside the frame, and a
// correlation above 0.4. The votes are written by hand, so the codes play no part here.
TEST_F(DetectorScanTest, CandidatesWithTwoVotesBecomeGuessesWhenTheyCorrelate) {
  const BoundingSquare square(30, 25, 40);
  DescriptorSet set = SetAt(detector_, integral(), square);
  DescriptorSet wide = set;
  wide.scale_x_ = 3.0f;  // a box 120 wide around the square: leaves the frame
  ObjectModel* model = AddModel(square.ToBoundingBox(), {set, set, set, set, wide});
  ObjectModel* elsewhere =
      AddModel(BoundingBox(100, 60, 140, 100), {set});  // another patch
  std::vector<CandidateDescriptor> c = CandidatesOf(*model);
  c.push_back(CandidatesOf(*elsewhere)[0]);
  // The first four belong to equal sets, so only their votes tell them apart: 0 and 1 are dropped,
  // 2 and 5 are kept. The fifth has 7 votes but its box spans 50 - 60 = -10 to 50 + 60 = 110 and
  // leaves the frame. The sixth has 7 votes and depends on its correlation alone.
  const int votes[] = {0, 1, 2, 5, 7, 7};
  for (size_t i = 0; i < c.size(); ++i) c[i].votes_ = votes[i];
  std::vector<Guess> raw;
  scan_.ConvertCandidatesToGuesses(square, static_cast<int>(c.size()),
                                       c.data(), &raw);
  // How well the other patch correlates here depends on the texture, so it is measured and the
  // expected count follows from it instead of being assumed.
  const float other = scan_.ComputeCorrelation(
      square.ToBoundingBox(), *elsewhere->exemplars()[0]);
  ASSERT_EQ(raw.size(), other > 0.4f ? 3u : 2u);
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(raw[g].model_, model);
    EXPECT_EQ(raw[g].exemplar_index_, 0);
    // Kept guesses stay in candidate order, so the first two are descriptor sets 2 and 3.
    EXPECT_EQ(raw[g].descriptor_index_, g + 2);
    EXPECT_EQ(raw[g].square_.x_, square.x_);
    EXPECT_EQ(raw[g].square_.y_, square.y_);
    EXPECT_EQ(raw[g].square_.size_, square.size_);
    EXPECT_EQ(raw[g].response_, votes[g + 2]);
    EXPECT_NEAR(raw[g].correlation_, 1.0f, 1e-5);
  }
}

// Sets the exemplar's patch so that the detector's correlation of `box`
// with it is exactly `target`: zero but for one sample, searched around
// target * 121 / a for the frame's normalised sample a there.
bool TunePatchTo(const ObjectDetector& detector, const Image<unsigned char>& image,
                 const BoundingBox& box, float target, ObjectExemplar* exemplar) {
  // The frame's patch is sampled and normalised by the same calls as in
  // CorrelationSamplesTheCurrentFrameInTheBox, so sample a is the value the detector will multiply
  // by. The exemplar's own patch is overwritten during the search, also when no match is found.
  Image<float> patch(kPatchSize, kPatchSize);
  FillPatchFromBox(image, box, &patch);
  NormalizePatch(&patch);
  const int n = patch.data_size();
  for (int i = 0; i < n; ++i) {
    const float a = patch.data()[i];
    // Small samples are skipped because b = target * n / a would grow large; with |a| >= 0.5 and
    // target 0.4 it stays within 0.4 * 121 / 0.5 = 96.8.
    if (std::fabs(a) < 0.5f) continue;
    float b = target * n / a;
    // With one non-zero sample the correlation is a * b / n, but rounding may make it miss the
    // target. The search therefore starts 64 representable floats below the computed b and tries
    // 128 neighbours in a row; if none hits the target, the next sample is tried.
    for (int step = 0; step < 64; ++step) b = std::nextafter(b, -FLT_MAX);
    for (int step = 0; step < 128; ++step, b = std::nextafter(b, FLT_MAX)) {
      exemplar->patch_.Clear(0.0f);
      exemplar->patch_.data()[i] = b;
      // Returns at once, which leaves the exemplar with the patch that produced the exact value.
      if (DetectorScan(detector).ComputeCorrelation(box, *exemplar) == target) return true;
    }
  }
  return false;
}

// Pins the comparison as strictly greater than 0.4f. The neighbouring floats on either side are
// used, so a change to >= or to a double constant could not hide in a tolerance.
TEST_F(DetectorScanTest, AGuessCorrelatingExactlyPointFourIsNotKept) {
  const BoundingSquare square(30, 25, 40);
  const DescriptorSet set = SetAt(detector_, integral(), square);
  ObjectModel* model = AddModel(square.ToBoundingBox(), {set});
  // The patch is changed in place. The candidate refers to this model, so each retuning is seen
  // without making new candidates.
  ObjectExemplar* exemplar = model->exemplars()[0].get();
  std::vector<CandidateDescriptor> c = CandidatesOf(*model);
  c[0].votes_ = 7;
  struct Case {
    const char* name;
    float correlation;
    bool kept;
  } cases[] = {
      {"exactly 0.4", 0.4f, false},
      {"just above 0.4", std::nextafter(0.4f, 1.0f), true},
      {"just below 0.4", std::nextafter(0.4f, 0.0f), false},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(TunePatchTo(detector_, image(), square.ToBoundingBox(),
                            k.correlation, exemplar))
        << k.name;
    std::vector<Guess> raw;
    scan_.ConvertCandidatesToGuesses(square, 1, c.data(), &raw);
    EXPECT_EQ(raw.size(), k.kept ? 1u : 0u) << k.name;
    if (!raw.empty()) {
      EXPECT_EQ(raw[0].correlation_, k.correlation) << k.name;
    }
  }
}

// ---- Scans against the rule as written ------------------------------------------

// The vote rule on codes from FeatureSet::ComputeCode, at one square.
void ReferenceVotes(const ObjectDetector& detector, const IntegralImage& integral,
                    const BoundingSquare& square,
                    std::vector<CandidateDescriptor>* candidates) {
  // The codes depend on the square and not on the candidate, so they are computed once for all
  // candidates. This plain version computes all seven sets up front, even if the loop below stops
  // early.
  uint8_t codes[kNumDescriptorCodes];
  for (int k = 0; k < kNumFeatureSets; ++k) {
    for (int j = 0; j < kFeaturesPerSet; ++j) {
      codes[kFeaturesPerSet * k + j] = detector.feature_sets()[k].ComputeCode(
          integral, j, square.x_, square.y_, square.size_);
    }
  }
  for (int k = 0; k < kNumFeatureSets; ++k) {
    for (CandidateDescriptor& c : *candidates) {
      // Stops at the first wrong code. A candidate that enters set k not alive is not compared at
      // all, so it cannot gain a vote there, but it may be revived below and take part again from
      // set k + 1.
      for (int j = 0; j < kFeaturesPerSet && c.alive_; ++j) {
        const int index = kFeaturesPerSet * k + j;
        if (c.descriptor_set_->codes_[index] != codes[index]) c.alive_ = false;
      }
    }
    bool any = false;
    for (CandidateDescriptor& c : *candidates) {
      if (c.alive_) {
        ++c.votes_;
      } else if (c.votes_ >= k - 4) {
        // A miss is forgiven while votes >= k - 4. For sets 0 to 4 the bound is at most 0, so it
        // holds for any candidate; set 5 needs 1 vote and set 6 needs 2. Matching sets 0, 1, 5 and
        // 6 gives 2 votes, three revivals and then 2 more votes, 4 in all.
        c.alive_ = true;
      }
      any = any || c.alive_;
    }
    // Stopping here does not change the result: votes grow only for alive candidates while the
    // bound k - 4 rises with k, so once none is alive none can be revived later.
    if (!any) break;
  }
}

// TestAndAddGuessesFromPosition as written, with the box formula and the
// frame bounds spelled out.
void ReferenceGuesses(const ObjectDetector& detector, const ImageData& data,
                      const BoundingSquare& square,
                      std::vector<CandidateDescriptor>* candidates,
                      std::vector<Guess>* raw) {
  const int width = data.GetImage()->GetWidth();
  const int height = data.GetImage()->GetHeight();
  // Comes before the reset on purpose, so that a square outside the frame leaves the candidates'
  // votes and flags as they were, as the scan does.
  if (!ObjectDetector::IsInsideFrame(square.ToBoundingBox(), width, height)) {
    return;
  }
  for (CandidateDescriptor& c : *candidates) {
    c.votes_ = 0;
    c.alive_ = true;
  }
  ReferenceVotes(detector, *data.GetIntegralImage(), square, candidates);
  for (const CandidateDescriptor& c : *candidates) {
    // One matching set is not enough for a guess; the cheaper vote test comes first and spares the
    // correlation for these candidates.
    if (c.votes_ <= 1) continue;
    const DescriptorSet& set = *c.descriptor_set_;
    const float s = square.size_;
    // Offsets are fractions of the side, so the box is the square moved by s * offset and then
    // scaled about its centre.
    BoundingBox box(square.x_ + s * set.offset_x_, square.y_ + s * set.offset_y_,
                    square.x_ + s + s * set.offset_x_,
                    square.y_ + s + s * set.offset_y_);
    box.Scale(set.scale_x_, set.scale_y_);
    // The square lies inside, but a box shifted or widened by the set may not, so it needs a frame
    // check of its own before the patch is sampled.
    if (!ObjectDetector::IsInsideFrame(box, width, height)) continue;
    const float correlation = DetectorScan(detector).ComputeCorrelation(
        box, *c.model_->exemplars()[c.exemplar_index_]);
    if (correlation > 0.4f) {
      raw->push_back(Guess(c.model_, c.exemplar_index_, c.descriptor_index_,
                           square, c.votes_, correlation));
    }
  }
}

void ReferenceSlidingWindow(const ObjectDetector& detector, const ImageData& data,
                            float size, std::vector<CandidateDescriptor>* candidates,
                            std::vector<Guess>* raw) {
  // Takes exactly two draws per size, x before y. The scan under test must draw in the same order,
  // otherwise the windows no longer match after a reseed.
  const long ox = lrand48() % 10;
  const long oy = lrand48() % 10;
  // The small margin keeps a window from ending exactly on the last column. For width 160 and size
  // 16 the bound is 142.99999, so x = 142 is visited and x = 143, which would end at 159, is not.
  const double end_x = (data.GetImage()->GetWidth() - 1) - 0.00001 - size;
  const double end_y = (data.GetImage()->GetHeight() - 1) - 0.00001 - size;
  // Rows are the outer loop, and this fixes the order of the guesses that ExpectSameGuesses
  // compares.
  for (long y = oy; y < end_y; y += 10) {
    for (long x = ox; x < end_x; x += 10) {
      ReferenceGuesses(detector, data,
                       BoundingSquare(static_cast<float>(x),
                                      static_cast<float>(y), size),
                       candidates, raw);
    }
  }
}

// Compares order and values exactly, floats included: the scan may be organised differently from
// the reference but has to arrive at the same bits. The size check returns from this helper first,
// so the loop cannot read past the shorter list.
void ExpectSameGuesses(const std::vector<Guess>& got,
                       const std::vector<Guess>& expected,
                       const std::string& name) {
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    const Guess& a = got[i];
    const Guess& b = expected[i];
    const std::string at = name + ", guess " + std::to_string(i);
    EXPECT_EQ(a.model_, b.model_) << at;
    EXPECT_EQ(a.exemplar_index_, b.exemplar_index_) << at;
    EXPECT_EQ(a.descriptor_index_, b.descriptor_index_) << at;
    EXPECT_EQ(a.square_.x_, b.square_.x_) << at;
    EXPECT_EQ(a.square_.y_, b.square_.y_) << at;
    EXPECT_EQ(a.square_.size_, b.square_.size_) << at;
    EXPECT_EQ(a.response_, b.response_) << at;
    EXPECT_EQ(a.correlation_, b.correlation_) << at;
  }
}

// Candidates made at the given squares, each a model of its own exemplar
// (patch at the square) with the true codes and, every other square, a
// copy with some feature sets changed: so that every square scanned at
// its own place gives guesses of several vote counts. Over 64 candidates.
class SquareCandidates {
 public:
  SquareCandidates(const ObjectDetector& detector, const Image<unsigned char>& image,
                   const IntegralImage& integral,
                   const std::vector<BoundingSquare>& squares) {
    // Feature sets to break in the copies. Under the vote rule they give 4, 2, 2, 5, 6 and 1 votes
    // in this order, so the last pattern yields no guess and the others yield partial ones.
    static const unsigned kPatterns[] = {0x1C, 0x1F, 0x7C, 0x03, 0x40, 0x7E};
    for (size_t i = 0; i < squares.size(); ++i) {
      std::vector<DescriptorSet> sets(1, SetAt(detector, integral, squares[i]));
      if (i % 2 == 0) {
        sets.push_back(sets[0]);
        // Copies sit at even i, so i / 2 steps through the patterns one by one and repeats after
        // 12 squares, while i % 10 varies the feature that is wrong.
        Corrupt(&sets[1], kPatterns[(i / 2) % 6], static_cast<int>(i % 10));
      }
      models_.emplace_back(new ObjectModel());
      models_.back()->MaybeAddExample(NewExemplar(
          image, squares[i].ToBoundingBox(), true, sets));
      model_list_.push_back(models_.back().get());
    }
    for (const ObjectModel* model : model_list_) {
      // Two slots are enough because the loop above gives a model at most two sets, in a single
      // exemplar.
      CandidateDescriptor out[2];
      const int n = model->FillCandidates(out);
      candidates_.insert(candidates_.end(), out, out + n);
    }
  }
  // Tests take a copy of this vector for each run, so the scan and the reference start from the
  // same candidates.
  std::vector<CandidateDescriptor>& candidates() { return candidates_; }
  int n() const { return static_cast<int>(candidates_.size()); }
  const std::vector<const ObjectModel*>& models() const { return model_list_; }

 private:
  // Owns the exemplars that the candidates point into, so a copied candidate list is usable only
  // as long as this object lives.
  std::vector<std::unique_ptr<ObjectModel>> models_;
  std::vector<const ObjectModel*> model_list_;
  std::vector<CandidateDescriptor> candidates_;
};

// The window grid of a size with the phase drawn by the next two draws.
std::vector<BoundingSquare> WindowGrid(int width, int height, float size,
                                       long ox, long oy) {
  std::vector<BoundingSquare> squares;
  // The same bounds, step and row order as in ReferenceSlidingWindow, so the list holds the
  // windows a scan with this phase visits.
  for (long y = oy; y < (height - 1) - 0.00001 - size; y += 10) {
    for (long x = ox; x < (width - 1) - 0.00001 - size; x += 10) {
      squares.push_back(BoundingSquare(static_cast<float>(x),
                                       static_cast<float>(y), size));
    }
  }
  return squares;
}

// Seeds whose first two draws give the phase wanted.
unsigned short SeedWithPhase(bool x_zero, bool y_zero) {
  // Searches by trying seeds and returns 0 if none fits, which callers check. Requiring ox != oy
  // makes a scan that swaps the two draws visible, and it also means that asking for both to be
  // zero finds nothing.
  for (unsigned short s = 1; s < 2000; ++s) {
    ScopedRandomSeed seed(s);
    const long ox = lrand48() % 10;
    const long oy = lrand48() % 10;
    if ((ox == 0) == x_zero && (oy == 0) == y_zero && ox != oy) return s;
  }
  return 0;
}

// Builds candidates at the windows the scan is about to visit, by predicting its random phase,
// then compares the scan with the plain reference for the same random sequence. Column 0 and row 0
// have cases of their own because windows there touch the edge of the integral image.
TEST_F(DetectorScanTest, SlidingWindowsFollowTheVoteRuleAtEveryWindow) {
  struct Case {
    const char* name;
    bool x_zero, y_zero;  // the smallest windows' phase
  } cases[] = {
      {"windows off column and row 0", false, false},
      {"windows on column 0", true, false},
      {"windows on row 0", false, true},
  };
  for (const Case& c : cases) {
    const unsigned short s = SeedWithPhase(c.x_zero, c.y_zero);
    ASSERT_NE(s, 0) << c.name;
    ScopedRandomSeed seed(s);
    // The squares of sides 16 and 32 that the scan will visit.
    std::vector<long> phase;
    // Five sizes with two draws each. Size number i uses phase[2 * i] and phase[2 * i + 1], so
    // side 16 has entries 0 and 1, and side 32, the third size, has entries 4 and 5.
    for (int i = 0; i < 10; ++i) phase.push_back(lrand48() % 10);
    std::vector<BoundingSquare> squares =
        WindowGrid(kWidth, kHeight, 16.0f, phase[0], phase[1]);
    // Multiplied step by step, like the size in the reference loop, instead of written as 32: the
    // factor is rounded, and the codes are to be taken from a square of just the size that is
    // scanned.
    const float side32 = 16.0f * 1.4142135f * 1.4142135f;
    const std::vector<BoundingSquare> more =
        WindowGrid(kWidth, kHeight, side32, phase[4], phase[5]);
    squares.insert(squares.end(), more.begin(), more.end());
    SquareCandidates world(detector_, image(), integral(), squares);
    ASSERT_GT(world.n(), 128) << c.name;

    std::vector<CandidateDescriptor> got = world.candidates();
    std::vector<Guess> raw;
    // Restarts the sequence that was used up in predicting the phases; the same is done again
    // before the reference runs.
    seed.Reseed();
    scan_.ScanFrameAllSizes(world.n(), got.data(), &raw);

    std::vector<CandidateDescriptor> expected = world.candidates();
    std::vector<Guess> reference;
    seed.Reseed();
    // The sides visited are about 16, 22.6, 32, 45.3 and 64.
    float size = 16.0f;
    for (int i = 0; i < 5; ++i) {
      ReferenceSlidingWindow(detector_, data_, size, &expected, &reference);
      size *= 1.4142135f;
    }
    ExpectSameGuesses(raw, reference, c.name);
    // Left with the votes and flags of the last window.
    for (int i = 0; i < world.n(); ++i) {
      // The final state depends on the reset and the votes at the last window, so this also covers
      // candidates that became no guess.
      EXPECT_EQ(got[i].votes_, expected[i].votes_) << c.name << " " << i;
      EXPECT_EQ(got[i].alive_, expected[i].alive_) << c.name << " " << i;
    }
    // Every window was found at its own place, by its intact codes (7
    // votes) and, where it has one, by its changed copy.
    int complete = 0, partial = 0;
    for (const Guess& g : raw) {
      if (g.response_ == 7) ++complete;
      if (g.response_ > 1 && g.response_ < 7) ++partial;
    }
    // Guards against a test that passes because both sides found nothing.
    EXPECT_GE(complete, static_cast<int>(squares.size())) << c.name;
    // Half of the squares have a changed copy and five of the six patterns reach 2 votes or more,
    // about 5/12 of the squares, so a quarter is a bound with some room.
    EXPECT_GT(partial, static_cast<int>(squares.size()) / 4) << c.name;
  }
}

TEST_F(DetectorScanTest, GivenSquaresFollowTheVoteRule) {
  ScopedRandomSeed seed(77);
  std::vector<BoundingSquare> own;
  for (int i = 0; i < 70; ++i) {
    // Sides run from 16 to 53.2 with fractional corners. The largest x is below 99.8 and the
    // largest y below 59.9, so these squares end before 153 and 113.1 and stay inside the frame.
    const float size = 16.0f + (i % 5) * 9.3f;
    own.push_back(BoundingSquare((i * 37) % 100 + (i % 3) * 0.37f,
                                 (i * 23) % 60 + (i % 4) * 0.29f, size));
  }
  // Squares touching column 0, row 0 or both, where the integral image has nothing to the left or
  // above.
  own.push_back(BoundingSquare(0, 0, 20));
  own.push_back(BoundingSquare(0, 33.5f, 24));
  own.push_back(BoundingSquare(41, 0, 30));
  SquareCandidates world(detector_, image(), integral(), own);
  // The own squares, some shifted, and some outside the frame.
  std::vector<BoundingSquare> squares = own;
  // One square starts left of the frame and the other ends at 150 + 20 = 170, past its right edge;
  // neither may add guesses or disturb the ones after it.
  squares.push_back(BoundingSquare(-2, 10, 20));
  squares.push_back(BoundingSquare(150, 10, 20));
  for (int i = 0; i < 20; ++i) {
    squares.push_back(BoundingSquare(own[i].x_ + 1.5f, own[i].y_, own[i].size_));
  }

  std::vector<CandidateDescriptor> got = world.candidates();
  std::vector<Guess> raw;
  scan_.ScanFrameAtPositions(squares, world.n(), got.data(), &raw);
  std::vector<CandidateDescriptor> expected = world.candidates();
  std::vector<Guess> reference;
  // Visits the squares in list order with one shared candidate list, as the scan does, so the
  // guesses line up one by one.
  for (const BoundingSquare& square : squares) {
    ReferenceGuesses(detector_, data_, square, &expected, &reference);
  }
  ExpectSameGuesses(raw, reference, "given squares");
  EXPECT_GE(raw.size(), own.size());

  // From any state, at one square.
  for (size_t q = 0; q < squares.size(); q += 7) {
    // TestDescriptorsAtPosition does not reset, so it is also tried from mixed states: 0 to 3
    // votes, and one candidate in three not alive.
    std::vector<CandidateDescriptor> a = world.candidates();
    for (size_t i = 0; i < a.size(); ++i) {
      a[i].votes_ = static_cast<int>((i * 7 + q) % 4);
      a[i].alive_ = (i + q) % 3 != 0;
    }
    std::vector<CandidateDescriptor> b = a;
    scan_.TestDescriptorsAtPosition(squares[q], world.n(), a.data());
    if (ObjectDetector::IsInsideFrame(squares[q].ToBoundingBox(), kWidth,
                                      kHeight)) {
      ReferenceVotes(detector_, integral(), squares[q], &b);
    } else {
      for (CandidateDescriptor& c : b) c.alive_ = false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].votes_, b[i].votes_) << "square " << q << " candidate " << i;
      EXPECT_EQ(a[i].alive_, b[i].alive_) << "square " << q << " candidate " << i;
    }
  }
}

// ---- Refinement --------------------------------------------------------------

std::string CheckingLine(const BoundingSquare& square) {
  // Must match the text and the three decimals of the detector's log line, because the refinement
  // tests compare whole lines to learn which square a shift started from.
  char text[64];
  std::snprintf(text, sizeof(text), "Checking at [%.3f,%.3f %.3f]", square.x_,
                square.y_, square.size_);
  return text;
}

class DetectorRefineTest : public DetectorScanTest {
 protected:
  // The target pasted at (50, 30); its exemplar described from there.
  DetectorRefineTest() {
    // The base constructor has already shown its own frame; it has to be replaced before the
    // exemplar is created, since the patch and the codes are taken from the current image.
    Show(TexturedFrame(kWidth, kHeight, 9, {Point2f{50, 30}}));
    box_ = BoundingBox(50, 30, 50 + kPatchSide, 30 + kPatchSide);
    models_.emplace_back(new ObjectModel());
    models_.back()->MaybeAddExample(
        detector_.CreateNewExample(image(), integral(), box_, true));
    model_ = models_.back().get();
  }
  const DescriptorSet& Set(int d) const {
    return model_->exemplars()[0]->descriptor_sets_[d];
  }
  // The square of descriptor set d that reproduces box.
  BoundingSquare SquareOf(int d, const BoundingBox& box) const {
    // Halves the area per step: sides 64, 45.3, 32 and 22.6 for sets 0 to 3, each centred in the
    // box.
    float side = kPatchSide;
    for (int i = 0; i < d; ++i) side *= 0.70710677f;
    return BoundingSquare(box, side);
  }

  BoundingBox box_;
  ObjectModel* model_ = nullptr;
};

// A shift has to pass in this order: the shifted square and its box lie inside the frame, at least
// as many feature sets match as for the guess, and the correlation is higher. The log line tells
// the first condition from the other two, as it is written only when the frame checks pass.
TEST_F(DetectorRefineTest, ShiftIsTakenOnlyWhenItMatchesAsWellAndCorrelatesBetter) {
  const BoundingSquare square = SquareOf(0, box_);
  // Set 3 describes the box from a square of side 22.6 at its centre.
  const float small = SquareOf(3, box_).size_;
  // The starting values force the outcome. A correlation of -1 is easily beaten and 2 cannot be
  // reached, while a response of 8 asks for more than the seven sets. In the last case the
  // square's centre is at 5 + 11.3 = 16.3 and the box reaches 32 to each side, so it starts near
  // -15.7.
  struct Case {
    const char* name;
    int d;
    float x, y, size;  // the guess's square
    float dx, dy;
    int response;
    float correlation;
    bool taken;
    bool logged;
  } cases[] = {
      {"better", 0, square.x_ + 2, square.y_, square.size_, -2, 0, 0, -1.0f,
       true, true},
      {"no better correlation", 0, square.x_ + 2, square.y_, square.size_, -2,
       0, 0, 2.0f, false, true},
      {"fewer feature sets than the guess", 0, square.x_ + 2, square.y_,
       square.size_, -2, 0, 8, -1.0f, false, true},
      {"square leaves the frame", 0, 1.0f, square.y_, square.size_, -2, 0, 0,
       -1.0f, false, false},
      // The square stays inside; the box around it reaches past column 0.
      {"box leaves the frame", 3, 5.0f, 40.0f, small, 0, 2, 0, -1.0f, false,
       false},
  };
  for (const Case& c : cases) {
    Guess guess(model_, 0, c.d, BoundingSquare(c.x, c.y, c.size), c.response,
                c.correlation);
    // A copy, because the call may overwrite the guess's square and the checks below still need
    // the starting point.
    const BoundingSquare from = guess.square_;
    CapturedLog log(&aout_v);
    const bool taken = scan_.UpdateIfBetterShifted(from, c.dx, c.dy, &guess);
    EXPECT_EQ(taken, c.taken) << c.name;
    int checking = 0;
    for (const auto& line : log.lines()) {
      if (line.text.rfind("Checking at ", 0) == 0) {
        ++checking;
        // The line names the square the shift starts from, not the shifted one.
        EXPECT_EQ(line.text, CheckingLine(from)) << c.name;
        // Priority 2 is Android's verbose level.
        EXPECT_EQ(line.priority, 2) << c.name;
      }
    }
    EXPECT_EQ(checking, c.logged ? 1 : 0) << c.name;
    if (c.taken) {
      const BoundingSquare shifted(from.x_ + c.dx, from.y_ + c.dy, from.size_);
      EXPECT_EQ(guess.square_.x_, shifted.x_) << c.name;
      EXPECT_EQ(guess.square_.y_, shifted.y_) << c.name;
      // The stored response comes from a count with the old response as its minimum. It then
      // becomes the minimum for the next shift of this guess.
      EXPECT_EQ(guess.response_, scan_.GetFeatureSetResponseAtPosition(
                                     shifted, c.response, Set(c.d)))
          << c.name;
      EXPECT_EQ(guess.correlation_,
                scan_.ComputeCorrelation(
                    ObjectDetector::GuessBox(shifted, Set(c.d)),
                    *model_->exemplars()[0]))
          << c.name;
    } else {
      EXPECT_EQ(guess.square_.x_, from.x_) << c.name;
      EXPECT_EQ(guess.response_, c.response) << c.name;
      EXPECT_EQ(guess.correlation_, c.correlation) << c.name;
    }
  }
}

// The eight shifts are the combinations of -2, 0 and 2 on both axes without (0, 0). In the corner
// dx and dy can be only 0 or 2, which leaves 4 - 1 = 3 to try.
TEST_F(DetectorRefineTest, TweakTriesTheEightShiftsInsideTheFrame) {
  struct Case {
    const char* name;
    float x, y;
    int checked;
  } cases[] = {
      {"inside", 40, 20, 8},
      // dx = -2 leaves the frame: three shifts are not tried.
      {"at the left edge", 1, 20, 5},
      {"in the top-left corner", 1, 1, 3},
  };
  for (const Case& c : cases) {
    // No shift can beat this correlation: every shift inside is checked.
    Guess guess(model_, 0, 0, BoundingSquare(c.x, c.y, 64), 0, 2.0f);
    CapturedLog log(&aout_v);
    // The result says whether any shift was taken, and RefineGuesses can stop on false.
    EXPECT_FALSE(scan_.TweakGuess(2.0f, &guess)) << c.name;
    int checking = 0;
    for (const auto& line : log.lines()) {
      checking += line.text.rfind("Checking at ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(checking, c.checked) << c.name;
  }

  // Every shift starts from the guess's square as it was, also after one
  // of them improved the guess: the result is one of the eight shifts.
  const BoundingSquare start(box_.left_ + 2, box_.top_ + 2, 64);
  // Two pixels off the target on both axes and with correlation -1, so at least one shift is taken
  // while later ones are still to be tried.
  Guess guess(model_, 0, 0, start, 0, -1.0f);
  CapturedLog log(&aout_v);
  EXPECT_TRUE(scan_.TweakGuess(2.0f, &guess));
  int checking = 0;
  for (const auto& line : log.lines()) {
    if (line.text.rfind("Checking at ", 0) != 0) continue;
    ++checking;
    EXPECT_EQ(line.text, CheckingLine(start));
  }
  EXPECT_EQ(checking, 8);
  // Positions are small whole numbers and the step is 2, so the differences are exact and can be
  // compared with ==.
  const float dx = guess.square_.x_ - start.x_;
  const float dy = guess.square_.y_ - start.y_;
  EXPECT_TRUE(dx == -2 || dx == 0 || dx == 2) << dx;
  EXPECT_TRUE(dy == -2 || dy == 0 || dy == 2) << dy;
  EXPECT_FALSE(dx == 0 && dy == 0);
}

TEST_F(DetectorRefineTest, RefinementWalksADisplacedGuessBackOntoTheTarget) {
  struct Case {
    const char* name;
    int d;
    float dx, dy;
  } cases[] = {
      {"side 64, 3 right 2 up", 0, 3.0f, -2.0f},
      {"side 64, 5 left 4 down", 0, -5.0f, 4.0f},
      {"side 45, 2 left 3 down", 1, -2.0f, 3.0f},
  };
  for (const Case& c : cases) {
    const BoundingSquare truth = SquareOf(c.d, box_);
    // Displaced by distances that one coarse step cannot undo on both axes, so the guess has to be
    // moved more than once.
    const BoundingSquare start(truth.x_ + c.dx, truth.y_ + c.dy, truth.size_);
    // With response 0 the first shift is judged by correlation alone; once a shift is taken, its
    // own response must be matched by the next.
    const Guess raw(model_, 0, c.d, start, 0,
                    scan_.ComputeCorrelation(
                        ObjectDetector::GuessBox(start, Set(c.d)),
                        *model_->exemplars()[0]));
    std::vector<Guess> guesses;
    CapturedLog log(&aout_v);
    scan_.RefineGuesses({model_}, {raw}, &guesses);
    ASSERT_EQ(guesses.size(), 1u) << c.name;
    // Coarse steps first: the second square tried from is 2 pixels (or 0)
    // away from the start on each axis.
    std::vector<std::string> froms;
    // A round of shifts logs the same starting square several times in a row. Dropping the repeats
    // leaves one entry per round, which is the path the guess took.
    for (const auto& line : log.lines()) {
      if (line.text.rfind("Checking at ", 0) != 0) continue;
      if (froms.empty() || froms.back() != line.text) froms.push_back(line.text);
    }
    ASSERT_GE(froms.size(), 2u) << c.name;
    EXPECT_EQ(froms[0], CheckingLine(start)) << c.name;
    bool coarse = false;
    for (float sx : {-2.0f, 0.0f, 2.0f}) {
      for (float sy : {-2.0f, 0.0f, 2.0f}) {
        coarse = coarse ||
                 froms[1] == CheckingLine(BoundingSquare(start.x_ + sx,
                                                         start.y_ + sy,
                                                         start.size_));
      }
    }
    EXPECT_TRUE(coarse) << c.name << ": " << froms[1];
    EXPECT_GT(guesses[0].correlation_, raw.correlation_) << c.name;
    EXPECT_GT(guesses[0].correlation_, 0.9f) << c.name;
    EXPECT_NEAR(guesses[0].square_.x_, truth.x_, 1.3f) << c.name;
    EXPECT_NEAR(guesses[0].square_.y_, truth.y_, 1.3f) << c.name;
    // Slightly stricter than the position bounds together: a box of side 64 off by 1.3 on both
    // axes overlaps by about 0.92, while one off by 1 reaches about 0.94.
    EXPECT_GT(BoundingBox::IntersectionOverUnion(
                  ObjectDetector::GuessBox(guesses[0].square_, Set(c.d)), box_),
              0.93f)
        << c.name;
    // Refined until no fine shift improves it.
    Guess refined = guesses[0];
    // Works on a copy, since TweakGuess may move the guess. A false result means that none of the
    // eight shifts by 0.6 is an improvement.
    EXPECT_FALSE(scan_.TweakGuess(0.6f, &refined)) << c.name;
  }
}

// One guess per model survives, chosen by correlation before refinement, and the output follows
// the model list rather than the order of the raw guesses.
TEST_F(DetectorRefineTest, RefinementKeepsTheBestGuessOfEachModelInModelOrder) {
  ObjectModel other;
  other.MaybeAddExample(NewExemplar(image(), box_, true, {Set(0)}));
  ObjectModel none;
  // Squares whose boxes leave the frame are kept as they are, unrefined.
  const BoundingSquare a(-10, 5, 64), b(-20, 5, 64), e(-30, 5, 64);
  // The best of `other` is the one at 0.7 with response 2, although the one at 0.6 has response 6:
  // the response does not decide. For model_ two guesses tie at 0.8 and the earlier one stays, so
  // a later guess must be strictly better to replace it.
  const std::vector<Guess> raw = {
      Guess(model_, 0, 0, a, 3, 0.5f), Guess(&other, 0, 0, b, 2, 0.7f),
      Guess(model_, 0, 0, b, 4, 0.8f), Guess(model_, 0, 0, e, 5, 0.8f),
      Guess(&other, 0, 0, a, 6, 0.6f)};
  std::vector<Guess> guesses(1, Guess(nullptr, 0, 0, a, 0, 0.0f));
  scan_.RefineGuesses({&none, &other, model_}, raw, &guesses);
  // One entry was there before, and `other` and model_ add one each; `none` has no raw guess and
  // leaves no placeholder.
  ASSERT_EQ(guesses.size(), 3u);  // appended after what was there
  EXPECT_EQ(guesses[1].model_, &other);
  EXPECT_EQ(guesses[1].response_, 2);
  EXPECT_EQ(guesses[2].model_, model_);
  EXPECT_EQ(guesses[2].response_, 4);  // the first of the two at 0.8
  EXPECT_EQ(guesses[2].square_.x_, b.x_);
}

// ---- Detect ----------------------------------------------------------------

TEST_F(DetectorRefineTest, DetectFindsTheTargetWhereverItIsInTheFrame) {
  struct Case {
    const char* name;
    Point2f at;
  } cases[] = {
      {"same place", {50, 30}},
      {"moved right", {88, 41}},
      {"moved to the top-left corner", {3, 2}},
      {"moved down", {20.0f, 52.0f}},
  };
  ScopedRandomSeed seed(31);
  for (const Case& c : cases) {
    // The model still holds the exemplar taken at (50, 30). The same seed gives the same
    // background and target texture, so between the cases the target's place is what changes.
    Show(TexturedFrame(kWidth, kHeight, 9, {c.at}));
    const BoundingBox truth(c.at.x, c.at.y, c.at.x + kPatchSide,
                            c.at.y + kPatchSide);
    bool found = false;
    // The window phase is random: a few scans must find it.
    for (int attempt = 0; attempt < 4 && !found; ++attempt) {
      std::vector<Guess> guesses;
      // No squares are given, so the guess can come from the sliding windows alone.
      detector_.Detect({model_}, {}, &guesses);
      ASSERT_LE(guesses.size(), 1u) << c.name;
      if (guesses.empty()) continue;
      // The guess may come from any of the exemplar's squares, so its own descriptor set is needed
      // to get from the square to the box.
      const BoundingBox box = ObjectDetector::GuessBox(
          guesses[0].square_, ObjectDetector::DescriptorSetOf(guesses[0]));
      EXPECT_GT(BoundingBox::IntersectionOverUnion(box, truth), 0.8f) << c.name;
      found = true;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

// Runs a small scan, a larger one and the small one again from the same seed. Differences between
// the first and the last would mean that candidates or votes of the larger scan had leaked into
// the later one.
TEST_F(DetectorRefineTest, TheScanFindsTheSameWhateverItScannedBefore) {
  // A second model with many more candidates than the target's.
  const BoundingSquare elsewhere(90, 20, 40);
  const DescriptorSet set = SetAt(detector_, integral(), elsewhere);
  // Nine equal sets that match at `elsewhere`, so that square alone gives nine guesses whatever
  // the window phase is.
  ObjectModel* other = AddModel(elsewhere.ToBoundingBox(), std::vector<DescriptorSet>(9, set));
  // Giving the true squares directly makes both models be found without depending on where the
  // random windows fall.
  const std::vector<BoundingSquare> squares = {SquareOf(0, box_), elsewhere};
  auto count = [](const std::vector<Guess>& raw, const ObjectModel* model) {
    int n = 0;
    for (const Guess& g : raw) n += g.model_ == model ? 1 : 0;
    return n;
  };

  ScopedRandomSeed seed(57);
  std::vector<Guess> first;
  scan_.ScanFrameForCandidates({model_}, squares, &first);
  EXPECT_GT(count(first, model_), 0);
  EXPECT_EQ(count(first, other), 0);

  std::vector<Guess> both;
  scan_.ScanFrameForCandidates({other, model_}, squares, &both);
  EXPECT_GE(count(both, other), 9);

  // The scan for both models went on drawing from the sequence, so it is restarted to give the
  // same windows as the first scan.
  seed.Reseed();
  std::vector<Guess> again;
  scan_.ScanFrameForCandidates({model_}, squares, &again);
  ExpectSameGuesses(again, first, "after a larger scan");

  // Detect as well: the same refined guess.
  seed.Reseed();
  std::vector<Guess> detected;
  detector_.Detect({model_}, squares, &detected);
  std::vector<Guess> refined;
  // Detect is expected to be this scan followed by this refinement. It ran from the same seed, so
  // refining the raw guesses of the first scan must give exactly its result.
  scan_.RefineGuesses({model_}, first, &refined);
  ExpectSameGuesses(detected, refined, "detect");
  ASSERT_EQ(detected.size(), 1u);
}

// Two things must stay untouched when there is nothing to do: the caller's guesses and the random
// sequence.
TEST_F(DetectorRefineTest, DetectWithoutModelsOrFrameDoesNothing) {
  ScopedRandomSeed seed(99);
  // Remembers the first draw after seeding. If the next draw after Detect equals it, none was
  // taken in between.
  const long first = lrand48();
  seed.Reseed();
  std::vector<Guess> guesses(1, Guess(model_, 0, 0, BoundingSquare(1, 2, 3), 4, 0.5f));
  detector_.Detect({}, {BoundingSquare(10, 10, 40)}, &guesses);
  EXPECT_EQ(guesses.size(), 1u);
  EXPECT_EQ(lrand48(), first);  // no window was drawn

  // Constructed before the reseed, because the feature sets depend on the random sequence and
  // making a detector may therefore draw from it.
  ObjectDetector no_frame;
  seed.Reseed();
  no_frame.Detect({model_}, {BoundingSquare(10, 10, 40)}, &guesses);
  EXPECT_EQ(guesses.size(), 1u);
  EXPECT_EQ(lrand48(), first);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
