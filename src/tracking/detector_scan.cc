/*
 * Searches the current frame for known targets and collects scored guesses of where they are. The
 * descriptor sets of confirmed exemplars become a flat candidate list, a CandidateScan votes on
 * those candidates at batches of squares, and a match becomes a raw guess once its box passes the
 * patch correlation. RefineGuesses then takes the raw list and climbs from the best guess of a
 * model in small shifts. The candidate list and the scratch patch belong to the detector and are
 * overwritten through its const reference, so two scans of one detector must not run at the same
 * time.
 */
#include "tracking/detector_scan.h"

#include <cfloat>
#include <cstdlib>

#include "foundation/android_log_stream.h"
#include "foundation/image.h"
#include "foundation/integral_image.h"
#include "tracking/correlation_threshold.h"

namespace vistrel {
namespace client_vision {

namespace {

// Sliding windows: the smallest side, the factor between sides, how many
// sides, and the grid step in pixels.
constexpr float kMinWindowSize = 16.0f;
constexpr float kWindowScaleFactor = 1.4142135f;
constexpr int kNumWindowSizes = 5;
constexpr int kWindowStep = 10;
// Refinement steps: coarse, then fine.
constexpr float kCoarseTweakStep = 2.0f;
constexpr float kFineTweakStep = kCoarseTweakStep * 0.3f;

}  // namespace

// The methods that make a scan here finish with WriteBack, which gives its votes and flags back to
// the candidates.
CandidateScan DetectorScan::ScanOf(int n,
                                   CandidateDescriptor* candidates) const {
  return CandidateScan(feature_sets(), *image_data().GetIntegralImage(), n,
                       candidates);
}

bool DetectorScan::IsInsideCurrentFrame(const BoundingBox& box) const {
  const Image<unsigned char>* image = image_data().GetImage();
  return ObjectDetector::IsInsideFrame(box, image->GetWidth(), image->GetHeight());
}

void DetectorScan::ScanFrameForCandidates(
    const std::vector<const ObjectModel*>& models,
    const std::vector<BoundingSquare>& squares,
    std::vector<Guess>* raw) const {
  std::vector<CandidateDescriptor>& candidates = detector_.candidates_;
  CreateCandidateDescriptors(models, &candidates);
  const int n = static_cast<int>(candidates.size());
  // The given squares go first, so their guesses stand earlier in raw. RefineGuesses keeps the
  // earlier of two equal correlations, which lets a given square win a tie against a sliding
  // window.
  ScanFrameAtPositions(squares, n, candidates.data(), raw);
  ScanFrameAllSizes(n, candidates.data(), raw);
}

void DetectorScan::CreateCandidateDescriptors(
    const std::vector<const ObjectModel*>& models,
    std::vector<CandidateDescriptor>* candidates) const {
  // FillCandidates writes through a bare pointer, so the list gets its full size first. This count
  // must follow the same rule as FillCandidates, one entry per descriptor set of a confirmed
  // exemplar, or the writes and the size disagree.
  size_t count = 0;
  for (const ObjectModel* model : models) {
    for (const auto& exemplar : model->exemplars()) {
      if (exemplar->confirmed_) count += exemplar->descriptor_sets_.size();
    }
  }
  candidates->resize(count);
  int written = 0;
  for (const ObjectModel* model : models) {
    written += model->FillCandidates(candidates->data() + written);
  }
}

void DetectorScan::ScanFrameAtPositions(
    const std::vector<BoundingSquare>& squares, int n,
    CandidateDescriptor* candidates, std::vector<Guess>* raw) const {
  CandidateScan scan = ScanOf(n, candidates);
  // A copy, because TestAndAddGuesses removes squares outside the frame from the list it is given.
  std::vector<BoundingSquare> batch(squares);
  TestAndAddGuesses(&batch, &scan, raw);
  scan.WriteBack();
}

void DetectorScan::ScanFrameAllSizes(int n, CandidateDescriptor* candidates,
                                     std::vector<Guess>* raw) const {
  // One scan serves all the window sizes, and its results are written back once, after the last
  // size.
  CandidateScan scan = ScanOf(n, candidates);
  float size = kMinWindowSize;
  for (int i = 0; i < kNumWindowSizes; ++i) {
    SlidingWindow(size, &scan, raw);
    size *= kWindowScaleFactor;
  }
  scan.WriteBack();
}

void DetectorScan::ScanFrameSlidingWindow(float size, int n,
                                          CandidateDescriptor* candidates,
                                          std::vector<Guess>* raw) const {
  CandidateScan scan = ScanOf(n, candidates);
  SlidingWindow(size, &scan, raw);
  scan.WriteBack();
}

void DetectorScan::SlidingWindow(float size, CandidateScan* scan,
                                 std::vector<Guess>* raw) const {
  // lrand48() is not negative, so the phase is 0 to 9. A new phase per call moves the grid, so
  // repeated calls also reach positions between the 10-pixel steps. The x draw must stay before
  // the y draw to keep the sequence for a given seed.
  const int ox = static_cast<int>(lrand48() % kWindowStep);
  const int oy = static_cast<int>(lrand48() % kWindowStep);
  const Image<unsigned char>& image = *image_data().GetImage();
  // Exclusive bounds for the window's corner. When the frame is too small for the window plus the
  // margin, a bound falls to zero or below and no window is tested.
  const double end_x = (image.GetWidth() - 1) - ObjectDetector::kFrameEdgeMargin - size;
  const double end_y = (image.GetHeight() - 1) - ObjectDetector::kFrameEdgeMargin - size;
  // The corner offsets depend on the window size and the image stride but not on the position, so
  // one table serves all rows of this size.
  const LatticeCodes lattice(feature_sets(), size, image.GetWidth(),
                             image.GetHeight(),
                             image_data().GetIntegralImage()->stride());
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

void DetectorScan::TestAndAddGuessesFromPosition(
    const BoundingSquare& square, int n, CandidateDescriptor* candidates,
    std::vector<Guess>* raw) const {
  CandidateScan scan = ScanOf(n, candidates);
  std::vector<BoundingSquare> batch(1, square);
  TestAndAddGuesses(&batch, &scan, raw);
  scan.WriteBack();
}

void DetectorScan::TestAndAddGuesses(std::vector<BoundingSquare>* squares,
                                     CandidateScan* scan,
                                     std::vector<Guess>* raw,
                                     const LatticeCodes* lattice) const {
  // Squares outside the frame are not tested.
  size_t kept = 0;
  for (size_t i = 0; i < squares->size(); ++i) {
    const BoundingSquare& square = (*squares)[i];
    // Compacts the list in place: kept never exceeds i, so no square is overwritten before it is
    // read, and the order stays the same.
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
  // One batch covers many squares, so the votes come with the pair of square p and candidate i
  // instead of from the candidate's own votes_. The index p counts in the compacted list.
  const CandidateDescriptor* candidates = scan->candidates();
  scan->ForEachWithVotes([&](int p, int i, int votes) {
    AddGuess((*squares)[p], candidates[i], votes, raw);
  });
}

template <typename Test>
void DetectorScan::TestFromCandidates(const BoundingSquare& square, int n,
                                      CandidateDescriptor* candidates,
                                      Test test) const {
  // This check comes before a scan is made because feature codes are not defined for a square
  // outside the frame.
  if (!IsInsideCurrentFrame(square.ToBoundingBox())) {
    for (int i = 0; i < n; ++i) candidates[i].alive_ = false;
    return;
  }
  CandidateScan scan = ScanOf(n, candidates);
  test(&scan);
  scan.WriteBack();
}

void DetectorScan::TestDescriptorsAtPosition(
    const BoundingSquare& square, int n,
    CandidateDescriptor* candidates) const {
  TestFromCandidates(square, n, candidates, [&](CandidateScan* scan) {
    scan->TestSquareFromCandidates(square);
  });
}

void DetectorScan::TestDescriptorsAtPositionAgainstFeatureSet(
    int set, const BoundingSquare& square, int n,
    CandidateDescriptor* candidates) const {
  // The flags go back to the candidates after the call, so calls for several sets in turn keep
  // narrowing the same list.
  TestFromCandidates(square, n, candidates, [&](CandidateScan* scan) {
    scan->TestSetFromCandidates(set, square);
  });
}

void DetectorScan::ConvertCandidatesToGuesses(
    const BoundingSquare& square, int n, const CandidateDescriptor* candidates,
    std::vector<Guess>* raw) const {
  for (int i = 0; i < n; ++i) {
    // The votes alone decide here; the alive flag is not read. Two of the seven feature sets are
    // enough, as AddGuess still applies the patch correlation.
    if (candidates[i].votes_ > 1) {
      AddGuess(square, candidates[i], candidates[i].votes_, raw);
    }
  }
}

void DetectorScan::AddGuess(const BoundingSquare& square,
                            const CandidateDescriptor& candidate, int votes,
                            std::vector<Guess>* raw) const {
  // The response of -1 and the correlation of -FLT_MAX are placeholders, and both are replaced
  // before the guess can reach raw.
  Guess guess(candidate.model_, candidate.exemplar_index_,
              candidate.descriptor_index_, square, -1, -FLT_MAX);
  const BoundingBox box = ObjectDetector::GuessBox(square, *candidate.descriptor_set_);
  // A square inside the frame can still have a box that leaves it: with side 16 and scale_x_ 1.5
  // the box is 24 pixels wide. The check must come before the patch is sampled from the box.
  if (!IsInsideCurrentFrame(box)) return;
  guess.response_ = votes;
  guess.correlation_ = ComputeCorrelation(
      box, *candidate.model_->exemplars()[candidate.exemplar_index_]);
  if (guess.correlation_ > kMinCorrelation) raw->push_back(guess);
}

int DetectorScan::GetFeatureSetResponseAtPosition(
    const BoundingSquare& square, int min_response,
    const DescriptorSet& set) const {
  // Outside the frame the codes are not defined: nothing matches there.
  if (!IsInsideCurrentFrame(square.ToBoundingBox())) return 0;
  const IntegralImage& integral = *image_data().GetIntegralImage();
  const unsigned int* sums = integral.data();
  const int stride = integral.stride();
  // With min_response 5, two sets may fail. A third failure ends the loop with at most 4 matches,
  // so a result cut short is below min_response, and a result that reaches it is the full count.
  const int max_failed = kNumFeatureSets - min_response;
  int matched = 0;
  int failed = 0;
  for (int k = 0; k < kNumFeatureSets; ++k) {
    const BoundingBox* features = feature_sets()[k].features_;
    bool all_equal = true;
    // Stops at the first code that differs, since a set counts only when all ten agree.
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

float DetectorScan::ComputeCorrelation(const BoundingBox& box,
                                       const ObjectExemplar& exemplar) const {
  // The scratch patch is overwritten by this call, and the box must already be inside the frame,
  // which the callers here check. Only the frame's patch is normalised; the exemplar's is used as
  // stored.
  FillPatchFromBox(*image_data().GetImage(), box, &detector_.scratch_patch_);
  NormalizePatch(&detector_.scratch_patch_);
  return ComputePatchCorrelation(detector_.scratch_patch_, exemplar.patch_);
}

void DetectorScan::RefineGuesses(
    const std::vector<const ObjectModel*>& models,
    const std::vector<Guess>& raw, std::vector<Guess>* guesses) const {
  // The output may already hold guesses; those before this index are left as they are.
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
    const BoundingBox box = ObjectDetector::GuessBox(guess->square_, ObjectDetector::DescriptorSetOf(*guess));
    // Such a guess stays in the output unrefined.
    if (!IsInsideCurrentFrame(box)) continue;
    // Ends because an accepted shift must strictly raise the correlation. The fine steps start
    // where the coarse ones stopped, and the coarse ones are not tried again.
    while (TweakGuess(kCoarseTweakStep, guess)) {
    }
    while (TweakGuess(kFineTweakStep, guess)) {
    }
  }
}

bool DetectorScan::TweakGuess(float step, Guess* guess) const {
  // A copy, because an accepted shift changes guess->square_. From (50, 30) with step 2 the tries
  // stay within 48 to 52 and 28 to 32 instead of drifting. An accepted shift also raises the bar
  // for the rest of the round.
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

bool DetectorScan::UpdateIfBetterShifted(const BoundingSquare& square,
                                         float dx, float dy,
                                         Guess* guess) const {
  const BoundingSquare shifted(square.x_ + dx, square.y_ + dy, square.size_);
  // Both shapes are checked: the square because the codes are read there, the box because the
  // patch is.
  if (!IsInsideCurrentFrame(shifted.ToBoundingBox())) return false;
  const DescriptorSet& set = ObjectDetector::DescriptorSetOf(*guess);
  const BoundingBox box = ObjectDetector::GuessBox(shifted, set);
  if (!IsInsideCurrentFrame(box)) return false;

  aout_v << "Checking at " << square << aendl;

  // Comparing codes comes before sampling a patch. With the present response as the minimum, a
  // count that is cut short is below it and is rejected next.
  const int response =
      GetFeatureSetResponseAtPosition(shifted, guess->response_, set);
  if (response < guess->response_) return false;
  const float correlation = ComputeCorrelation(box, ObjectDetector::ExemplarOf(*guess));
  // Written as a negation so that a NaN correlation is rejected too. An equal one is also refused,
  // which keeps the loops in RefineGuesses finite.
  if (!(correlation > guess->correlation_)) return false;

  // The three fields change together and only here, so a rejected shift leaves the guess
  // untouched.
  guess->square_ = shifted;
  guess->response_ = response;
  guess->correlation_ = correlation;
  return true;
}

}  // namespace client_vision
}  // namespace vistrel
