// What a re-detection scan works with: the descriptor sets of the targets'
// exemplars under test at one position, and the hypotheses it produces.
#ifndef VISTREL_TRACKING_CANDIDATE_DESCRIPTOR_H_
#define VISTREL_TRACKING_CANDIDATE_DESCRIPTOR_H_

#include "foundation/geometry.h"
#include "tracking/descriptor_set.h"

namespace vistrel {
namespace client_vision {

class ObjectModel;

// One descriptor set of a confirmed exemplar, tested square after square.
struct CandidateDescriptor {
  const ObjectModel* model_;
  // Index of the exemplar in the model.
  int exemplar_index_;
  // Index of the descriptor set in the exemplar.
  int descriptor_index_;
  const DescriptorSet* descriptor_set_;
  // Feature sets matched completely at the current position.
  int votes_;
  // Still matching the current feature set.
  bool alive_;
};

// One detection hypothesis: the descriptor set of an exemplar seen at a
// square of the frame.
struct Guess {
  Guess(const ObjectModel* model, int exemplar_index, int descriptor_index,
        const BoundingSquare& square, int response, float correlation)
      : model_(model),
        exemplar_index_(exemplar_index),
        descriptor_index_(descriptor_index),
        square_(square),
        response_(response),
        correlation_(correlation) {}

  const ObjectModel* model_;
  int exemplar_index_;
  int descriptor_index_;
  BoundingSquare square_;
  // Feature sets matched at the square.
  int response_;
  // Patch correlation of the guess's box with the exemplar.
  float correlation_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_CANDIDATE_DESCRIPTOR_H_
