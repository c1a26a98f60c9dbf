/*
 * Turns a box of a grey image into a small patch that can be compared with another by a plain
 * averaged product. Sampling marks positions outside the image with -1, normalising relies on that
 * mark to leave them out of the mean, and the correlation is meaningful only when both patches
 * have been normalised. An exemplar runs the first two steps once, on its own patch, when it is
 * built.
 */
#include "tracking/object_exemplar.h"

#include "foundation/android_log_stream.h"
#include "tracking/flow_kernels.h"

namespace vistrel {
namespace client_vision {

void FillPatchFromBox(const Image<unsigned char>& image,
                      const BoundingBox& box, Image<float>* patch) {
  aout_v << "Copying from: " << box << aendl;

  const int pw = patch->GetWidth();
  const int ph = patch->GetHeight();
  // A patch one sample wide or high takes every sample at the box's
  // left or top edge.
  const float step_x = pw > 1 ? (box.right_ - box.left_) / (pw - 1) : 0.0f;
  const float step_y = ph > 1 ? (box.bottom_ - box.top_) / (ph - 1) : 0.0f;
  // The limits are exclusive because the blend also reads the next column and row. With a last
  // column of 15, x = 14.9 blends columns 14 and 15, while x = 15 counts as outside.
  const float max_x = static_cast<float>(image.width_less_one());
  const float max_y = static_cast<float>(image.height_less_one());
  const unsigned char* pixels = image.data();
  const int stride = image.stride();

  for (int r = 0; r < ph; ++r) {
    float* out = (*patch)[r];
    const float y = box.top_ + r * step_y;
    for (int c = 0; c < pw; ++c) {
      const float x = box.left_ + c * step_x;
      // Written so that a position that is not a number counts as outside.
      if (!(x >= 0.0f && x < max_x && y >= 0.0f && y < max_y)) {
        out[c] = -1.0f;
        continue;
      }
      // Truncation equals floor here, since negative positions were turned away above.
      const int ix = static_cast<int>(x);
      const int iy = static_cast<int>(y);
      const float ax = x - ix;
      const float ay = y - iy;
      const unsigned char* p = pixels + iy * stride + ix;
      out[c] = (1.0f - ay) * ((1.0f - ax) * p[0] + ax * p[1]) +
               ay * ((1.0f - ax) * p[stride] + ax * p[stride + 1]);
    }
  }
}

void NormalizePatch(Image<float>* patch) {
  float* samples = patch->data();
  const int n = patch->data_size();

  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (samples[i] >= 0.0f) {
      sum += samples[i];
      ++count;
    } else {
      // A NaN sample also ends up here, so the second pass sees one kind of invalid value.
      samples[i] = -1.0f;
    }
  }
  if (count == 0) {
    for (int i = 0; i < n; ++i) samples[i] = 0.0f;
    return;
  }

  const float mean = sum / count;
  for (int i = 0; i < n; ++i) {
    samples[i] = samples[i] >= 0.0f ? samples[i] - mean : 0.0f;
  }

  // Grey values 10 and 20 with one invalid sample have become -5, 5 and 0, whose deviation over
  // all three is about 4.08.
  const float deviation = FlowKernels::ForThisProcessor().StdDev(samples, n, 0.0f);
  // A flat patch has no deviation; it stays all zero and so correlates as 0 with every patch.
  if (deviation > 0.0f) {
    for (int i = 0; i < n; ++i) samples[i] /= deviation;
  }
}

float ComputePatchCorrelation(const Image<float>& a, const Image<float>& b) {
  const int n = a.data_size();
  return FlowKernels::ForThisProcessor().CrossCorrelation(a.data(), b.data(), n);
}

ObjectExemplar::ObjectExemplar(
    const Image<unsigned char>& image, const BoundingBox& box, bool confirmed,
    const std::vector<DescriptorSet>& descriptor_sets)
    : descriptor_sets_(descriptor_sets),
      confirmed_(confirmed),
      patch_(kPatchSize, kPatchSize) {
  FillPatchFromBox(image, box, &patch_);
  NormalizePatch(&patch_);
}

}  // namespace client_vision
}  // namespace vistrel
