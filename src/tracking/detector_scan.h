// The stages of ObjectDetector::Detect: the candidates of the models'
// confirmed exemplars tested at given squares and on sliding windows, the
// vote rule at one square, matches turned into guesses by patch
// correlation, and the refinement of the best guess per model by small
// shifts. Internal to the detector (and its tests); callers use Detect.
#ifndef VISTREL_TRACKING_DETECTOR_SCAN_H_
#define VISTREL_TRACKING_DETECTOR_SCAN_H_

#include <vector>

#include "foundation/geometry.h"
#include "foundation/image_data.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/candidate_scan.h"
#include "tracking/descriptor_set.h"
#include "tracking/feature_codes.h"
#include "tracking/object_detector.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_model.h"

namespace vistrel {
namespace client_vision {

// Every stage reads the detector's feature sets and current image data,
// which must be set, and samples into the detector's scratch patch.
class DetectorScan {
 public:
  explicit DetectorScan(const ObjectDetector& detector) : detector_(detector) {}

  // Appends the correlated matches at the squares and the sliding windows,
  // with the candidates in the detector's own list.
  void ScanFrameForCandidates(const std::vector<const ObjectModel*>& models,
                              const std::vector<BoundingSquare>& squares,
                              std::vector<Guess>* raw) const;
  // One candidate per descriptor set of every confirmed exemplar of every
  // model, in model order, in place of what *candidates held (empty when
  // there is none).
  void CreateCandidateDescriptors(const std::vector<const ObjectModel*>& models,
                                  std::vector<CandidateDescriptor>* candidates) const;
  void ScanFrameAtPositions(const std::vector<BoundingSquare>& squares, int n,
                            CandidateDescriptor* candidates,
                            std::vector<Guess>* raw) const;
  // Sliding windows of sides 16, 16 √2, ... (five sizes, up to about 64).
  void ScanFrameAllSizes(int n, CandidateDescriptor* candidates,
                         std::vector<Guess>* raw) const;
  // Squares of the side every 10 pixels from a random phase (lrand48()
  // mod 10, x then y), those inside the frame.
  void ScanFrameSlidingWindow(float size, int n,
                              CandidateDescriptor* candidates,
                              std::vector<Guess>* raw) const;
  // Tests every candidate at the square (when it lies inside the frame) and
  // appends the guesses of those that match.
  void TestAndAddGuessesFromPosition(const BoundingSquare& square, int n,
                                     CandidateDescriptor* candidates,
                                     std::vector<Guess>* raw) const;
  // Counts per candidate, from its votes and alive flag, the feature sets
  // 0 ... 6 matched completely at the square. A candidate that misses a
  // set may go on while its votes are at least set - 4: it can miss
  // several of the first sets, but from set 5 on it needs a vote to
  // continue. A square outside the frame matches nothing: every candidate
  // ends not alive, its votes unchanged.
  void TestDescriptorsAtPosition(const BoundingSquare& square, int n,
                                 CandidateDescriptor* candidates) const;
  // Every alive candidate whose codes of feature set `set` differ from the
  // square's is no longer alive (every one, for a square outside the
  // frame).
  void TestDescriptorsAtPositionAgainstFeatureSet(
      int set, const BoundingSquare& square, int n,
      CandidateDescriptor* candidates) const;
  // A guess for every candidate with more than one vote whose guess box is
  // inside the frame and correlates above kMinCorrelation with its
  // exemplar.
  void ConvertCandidatesToGuesses(const BoundingSquare& square, int n,
                                  const CandidateDescriptor* candidates,
                                  std::vector<Guess>* raw) const;
  // Number of feature sets whose ten codes at the square equal the set's;
  // gives up once min_response can no longer be reached. 0 for a square
  // outside the frame.
  int GetFeatureSetResponseAtPosition(const BoundingSquare& square,
                                      int min_response,
                                      const DescriptorSet& set) const;
  // Correlation of the frame's patch in the box with the exemplar's.
  float ComputeCorrelation(const BoundingBox& box,
                           const ObjectExemplar& exemplar) const;
  // Appends per model the raw guess of highest correlation (the first of
  // equal ones) and refines it by shifts of 2 pixels, then of 0.6.
  void RefineGuesses(const std::vector<const ObjectModel*>& models,
                     const std::vector<Guess>& raw,
                     std::vector<Guess>* guesses) const;
  // Tries the eight shifts by step of the guess's square; true when any
  // improved the guess.
  bool TweakGuess(float step, Guess* guess) const;
  // The guess takes the square shifted by (dx, dy) when that matches at
  // least as many feature sets and correlates better.
  bool UpdateIfBetterShifted(const BoundingSquare& square, float dx, float dy,
                             Guess* guess) const;

 private:
  const FeatureSet* feature_sets() const { return detector_.feature_sets(); }
  const ImageData& image_data() const { return *detector_.image_data(); }
  bool IsInsideCurrentFrame(const BoundingBox& box) const;
  // A scan of the n candidates over the current frame.
  CandidateScan ScanOf(int n, CandidateDescriptor* candidates) const;
  // test(scan) at the square from the candidates' own votes and flags,
  // given back to them; a square outside the frame leaves every candidate
  // not alive, its votes unchanged.
  template <typename Test>
  void TestFromCandidates(const BoundingSquare& square, int n,
                          CandidateDescriptor* candidates, Test test) const;
  void SlidingWindow(float size, CandidateScan* scan,
                     std::vector<Guess>* raw) const;
  // TestAndAddGuessesFromPosition at every square in order, with the
  // scan's candidates; drops the squares outside the frame from the list.
  // With a lattice, the squares are whole-pixel squares of its size.
  void TestAndAddGuesses(std::vector<BoundingSquare>* squares,
                         CandidateScan* scan, std::vector<Guess>* raw,
                         const LatticeCodes* lattice = nullptr) const;
  // Appends the guess of the candidate at the square when its box is
  // inside the frame and correlates above kMinCorrelation.
  void AddGuess(const BoundingSquare& square,
                const CandidateDescriptor& candidate, int votes,
                std::vector<Guess>* raw) const;

  const ObjectDetector& detector_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_DETECTOR_SCAN_H_
