// The batched form of the translational patch aligner, for many 8 x 8
// features at once, 8 pixels per vector step.
#ifndef VISTREL_ALIGNMENT_NEON_PATCH_TOOLS_NEON_H_
#define VISTREL_ALIGNMENT_NEON_PATCH_TOOLS_NEON_H_

#include <vector>

#include "alignment/nt_image.h"
#include "alignment/patch_tools.h"

namespace vistrel {
namespace client_vision {

// Aligns every feature's 8 x 8 template (its size field is not read) in
// four passes of the EsmIterate step. Every feature first gets
// error = 99999999 and prev = (5555555, 5555555); it fails when it has
// failed before, its window is not inside the image, or the gradients are
// not of the image's size, and a failed feature is done (a feature done in
// an earlier call stays done). In each pass a feature that is not done
// moves to its rounded estimate (kept inside the image) and is done once it
// stays put, returns to its previous position, or fails (an estimate
// outside the room of an 8 x 8 window, or a singular system). Null entries
// are skipped; an empty vector logs on aout and does nothing.
//
// The partial sums of each pass live in one process-wide table of 1000
// features (no allocation per call), so calls must not overlap. A longer
// vector is processed in consecutive chunks of 1000, each with its own four
// passes; since features do not interact, any number of features gives the
// same per-feature results as separate calls.
void BulkIntAlignFeatures8(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                           const NTSubImage<short>& gy, std::vector<NTFeatureAlignInfo*>* features);

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NEON_PATCH_TOOLS_NEON_H_
