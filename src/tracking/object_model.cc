/*
 * Keeps the exemplars a target is compared with and decides which new ones join them. A newcomer
 * is first correlated with those already held, then room is made, then it is appended, so the
 * order of the vector is the order of age. The confirmed flag decides whether an exemplar skips
 * the correlation test, supplies detection candidates and survives a clean-up.
 */
#include "tracking/object_model.h"

#include <cfloat>
#include <utility>

#include "foundation/android_log_stream.h"

namespace vistrel {
namespace client_vision {

namespace {

// An unconfirmed exemplar is adopted only when its best correlation with the
// model lies in this range: the same object, yet adding something new.
constexpr float kMinAdoptCorrelation = 0.75f;
constexpr float kMaxAdoptCorrelation = 0.99f;

}  // namespace

void ObjectModel::ComputeCorrelationWithModel(const Image<float>& patch,
                                              float* mean, float* min,
                                              float* max) const {
  // The highest value of 1 lies above the adoption range, so an unconfirmed exemplar cannot become
  // the first one; a model has to start from a confirmed exemplar.
  if (exemplars_.empty()) {
    *max = 1.0f;
    *min = -1.0f;
    *mean = 0.0f;
    return;
  }
  float highest = -FLT_MAX;
  float lowest = FLT_MAX;
  float sum = 0.0f;
  for (const auto& exemplar : exemplars_) {
    const float c = ComputePatchCorrelation(patch, exemplar->patch_);
    if (c < lowest) lowest = c;
    if (c > highest) highest = c;
    sum += c;
  }
  *max = highest;
  *min = lowest;
  *mean = sum / static_cast<float>(exemplars_.size());
}

void ObjectModel::MaybeAddExample(std::unique_ptr<ObjectExemplar> exemplar) {
  float mean, min, max;
  ComputeCorrelationWithModel(exemplar->patch_, &mean, &min, &max);
  // A best correlation of 0.8 is adopted; 0.6 is too unlike the model and 0.995 adds too little.
  // Returning destroys the exemplar, which this method owns.
  if (!exemplar->confirmed_ &&
      !(max >= kMinAdoptCorrelation && max <= kMaxAdoptCorrelation)) {
    return;
  }
  // Unconfirmed exemplars go first; when all are confirmed the first call deletes nothing and the
  // second drops the oldest. Each pass therefore removes exactly one, and the loop ends.
  while (exemplars_.size() >= static_cast<size_t>(kMaxExemplars)) {
    if (!DeleteOneExample(false)) DeleteOneExample(true);
  }
  exemplars_.push_back(std::move(exemplar));
}

int ObjectModel::FillCandidates(CandidateDescriptor* out) const {
  int written = 0;
  const int num_exemplars = static_cast<int>(exemplars_.size());
  for (int e = 0; e < num_exemplars; ++e) {
    const ObjectExemplar* exemplar = exemplars_[e].get();
    if (!exemplar->confirmed_) continue;
    const int num_sets = static_cast<int>(exemplar->descriptor_sets_.size());
    for (int d = 0; d < num_sets; ++d) {
      CandidateDescriptor& candidate = out[written++];
      candidate.model_ = this;
      // The index counts unconfirmed exemplars too, so it can be used directly on exemplars().
      candidate.exemplar_index_ = e;
      candidate.descriptor_index_ = d;
      // This points into the exemplar itself, so the candidate must not be used after that
      // exemplar is deleted.
      candidate.descriptor_set_ = &exemplar->descriptor_sets_[d];
      candidate.votes_ = 0;
      candidate.alive_ = false;
    }
  }
  return written;
}

void ObjectModel::ConfirmAllExamples() {
  for (const auto& exemplar : exemplars_) exemplar->confirmed_ = true;
}

// Survivors slide down over the gaps in one pass, which keeps them oldest first as
// DeleteOneExample relies on.
void ObjectModel::DeleteUnconfirmedExamples() {
  size_t kept = 0;
  for (size_t i = 0; i < exemplars_.size(); ++i) {
    if (exemplars_[i]->confirmed_) {
      if (kept != i) exemplars_[kept] = std::move(exemplars_[i]);
      ++kept;
    } else {
      aout << "Deleting " << true << aendl;
      exemplars_[i].reset();
    }
  }
  exemplars_.resize(kept);
}

bool ObjectModel::DeleteOneExample(bool any) {
  for (auto it = exemplars_.begin(); it != exemplars_.end(); ++it) {
    if (any || !(*it)->confirmed_) {
      aout << "Deleting " << true << aendl;
      // Erasing invalidates the iterator, so the loop must not go on after it.
      exemplars_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace client_vision
}  // namespace vistrel
