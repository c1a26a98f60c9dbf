// Box downsampling of NT images by 2 and by 4, and the splitting of a
// two-channel interleaved plane into its two channels.
#ifndef VISTREL_ALIGNMENT_IMAGE_SAMPLER_H_
#define VISTREL_ALIGNMENT_IMAGE_SAMPLER_H_

#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {
namespace image_sampler {

// dst(x, y) = truncating mean of the 2 x 2 block of src at (2x, 2y), over
// the whole of dst. A null dst gives false. A dst wider than src.width / 2
// or taller than src.height / 2 is a programming error and aborts the
// process. Instantiated for <unsigned char, unsigned char> and, with
// 32-bit sums and an arithmetic shift, <short, short>.
template <typename S, typename D>
bool HalfSample(const NTSubImage<S>& src, NTSubImage<D>* dst);

// dst(x, y) = truncating mean of the 4 x 4 block of src at (4x, 4y), over
// the whole of dst. A null dst gives false. A dst wider than src.width / 4
// or taller than src.height / 4 aborts the process. Instantiated for
// <unsigned char, unsigned char>.
template <typename S, typename D>
bool QuadSample(const NTSubImage<S>& src, NTSubImage<D>* dst);

// With n = first.width * first.height: first.data[i] = src.data[2i] and
// second.data[i] = src.data[2i + 1] for i < n. The pixels are taken as
// contiguous runs (strides are ignored). Needs src to hold 2n pixels and
// second n; otherwise logs and returns false. Null outputs give false.
bool SeparateInterleaved(const NTBasicImage<unsigned char>& src,
                         NTBasicImage<unsigned char>* first,
                         NTBasicImage<unsigned char>* second);

// The reference row of the de-interleaving, shared with its vector twin:
// first[i] = in[2i] and second[i] = in[2i + 1] for i < n.
void SeparateInterleavedRow(const unsigned char* in, unsigned char* first,
                            unsigned char* second, int64_t n);

}  // namespace image_sampler
}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_IMAGE_SAMPLER_H_
