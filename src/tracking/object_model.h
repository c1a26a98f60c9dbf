// A target's exemplars, oldest first, at most two after any addition.
#ifndef VISTREL_TRACKING_OBJECT_MODEL_H_
#define VISTREL_TRACKING_OBJECT_MODEL_H_

#include <memory>
#include <vector>

#include "foundation/image.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/object_exemplar.h"

namespace vistrel {
namespace client_vision {

class ObjectModel {
 public:
  static constexpr int kMaxExemplars = 2;

  ObjectModel() {}
  ObjectModel(const ObjectModel&) = delete;
  ObjectModel& operator=(const ObjectModel&) = delete;

  // Mean, lowest and highest correlation of the patch with the exemplars;
  // (0, -1, 1) without exemplars.
  void ComputeCorrelationWithModel(const Image<float>& patch, float* mean,
                                   float* min, float* max) const;
  // Adopts the exemplar (dropping an unconfirmed one, else the oldest, to
  // stay at two) or destroys it.
  void MaybeAddExample(std::unique_ptr<ObjectExemplar> exemplar);
  // Writes one candidate (no votes, not alive) per descriptor set of every
  // confirmed exemplar, exemplar after exemplar; returns how many. out has
  // room for that many.
  int FillCandidates(CandidateDescriptor* out) const;
  void ConfirmAllExamples();
  void DeleteUnconfirmedExamples();
  // Deletes the oldest unconfirmed exemplar, or the oldest of all when any;
  // true if one was deleted.
  bool DeleteOneExample(bool any);
  void Draw(float*) const {}

  const std::vector<std::unique_ptr<ObjectExemplar>>& exemplars() const {
    return exemplars_;
  }

 private:
  std::vector<std::unique_ptr<ObjectExemplar>> exemplars_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OBJECT_MODEL_H_
