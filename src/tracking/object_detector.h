// Describes targets by random-region intensity comparisons on the integral
// image, makes their exemplars at registration and searches frames for
// squares whose codes match a target's.
#ifndef VISTREL_TRACKING_OBJECT_DETECTOR_H_
#define VISTREL_TRACKING_OBJECT_DETECTOR_H_

#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "foundation/integral_image.h"
#include "platform/visibility.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/descriptor_set.h"
#include "tracking/feature_set.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_model.h"

namespace vistrel {
namespace client_vision {

class ObjectDetector {
 public:
  // Draws the seven feature sets; no image data yet.
  ObjectDetector();
  ObjectDetector(const ObjectDetector&) = delete;
  ObjectDetector& operator=(const ObjectDetector&) = delete;

  // The frame the detector reads from now on (not owned).
  void SetImageData(const ImageData* image_data) { image_data_ = image_data; }
  const ImageData* image_data() const { return image_data_; }

  // The exemplar of the box (owned by the caller), or null when the box is
  // not inside the frame or no square fits.
  ObjectExemplar* CreateNewExample(const Image<unsigned char>& image,
                                   const IntegralImage& integral,
                                   const BoundingBox& box,
                                   bool confirmed) const;
  // The 70 codes of the square.
  void FillDescriptors(const IntegralImage& integral,
                       const BoundingSquare& square,
                       DescriptorSet* out) const;
  void Draw() const {}

  // Inside (0, 0, width - 1 - 0.00001, height - 1 - 0.00001).
  static bool IsInsideFrame(const BoundingBox& box, int width, int height);

  const FeatureSet* feature_sets() const { return feature_sets_; }

  // Re-detection. Every operation from here on reads the current image
  // data, which must be set; Detect alone checks and does nothing without.

  // Appends at most one refined guess per model, in model order: the codes
  // of every descriptor set of the models' confirmed exemplars are tested at
  // the given squares and on a sliding window of five sizes, matches are
  // confirmed by patch correlation and the best one per model is moved by
  // small shifts while that improves it. Nothing when models is empty.
  void Detect(const std::vector<const ObjectModel*>& models,
              const std::vector<BoundingSquare>& squares,
              std::vector<Guess>* guesses) const;
  // Appends the correlated matches at the squares and the sliding windows.
  void ScanFrameForCandidates(const std::vector<const ObjectModel*>& models,
                              const std::vector<BoundingSquare>& squares,
                              std::vector<Guess>* raw) const;
  // One candidate per descriptor set of every confirmed exemplar of every
  // model, in model order (new[]; the caller delete[]s it), or null when
  // there is none (*n = 0).
  CandidateDescriptor* CreateCandidateDescriptors(
      const std::vector<const ObjectModel*>& models, int* n) const;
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
  // 40 squares of the side around the frame's centre, randomly displaced
  // by up to half the free room, clustered towards the centre.
  void ScanFrameFoveal(float size, int n, CandidateDescriptor* candidates,
                       std::vector<Guess>* raw) const;
  // Only the square of the side centred in the frame.
  void ScanCenter(float size, int n, CandidateDescriptor* candidates,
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
  // inside the frame and correlates above 0.4 with its exemplar.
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

  // The box of the exemplar that the descriptor set was made from, placed
  // relative to the square.
  static BoundingBox GuessBox(const BoundingSquare& square,
                              const DescriptorSet& set);
  // The exemplar and descriptor set a guess names.
  static const ObjectExemplar& ExemplarOf(const Guess& guess);
  static const DescriptorSet& DescriptorSetOf(const Guess& guess);

 private:
  // The candidates of one scan, matched square after square.
  class VISTREL_HIDDEN CandidateScan;
  // The feature codes of whole-pixel squares of one size.
  class VISTREL_HIDDEN LatticeCodes;

  bool IsInsideCurrentFrame(const BoundingBox& box) const;
  VISTREL_HIDDEN void SlidingWindow(float size, CandidateScan* scan,
                                    std::vector<Guess>* raw) const;
  // TestAndAddGuessesFromPosition at every square in order, with the
  // scan's candidates; drops the squares outside the frame from the list.
  // With a lattice, the squares are whole-pixel squares of its size.
  VISTREL_HIDDEN void TestAndAddGuesses(std::vector<BoundingSquare>* squares,
                                        CandidateScan* scan, std::vector<Guess>* raw,
                                        const LatticeCodes* lattice = nullptr) const;
  // Appends the guess of the candidate at the square when its box is
  // inside the frame and correlates above 0.4.
  void AddGuess(const BoundingSquare& square,
                const CandidateDescriptor& candidate, int votes,
                std::vector<Guess>* raw) const;

  FeatureSet feature_sets_[kNumFeatureSets];
  const ImageData* image_data_;
  mutable Image<float> scratch_patch_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OBJECT_DETECTOR_H_
