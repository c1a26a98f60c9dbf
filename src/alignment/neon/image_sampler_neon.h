// Vector twins of the samplers. Unlike the scalar forms they demand exact
// sizes, and report a wrong size by a log line and false instead of
// aborting. The columns their vector steps leave over go to the reference
// forms of alignment/image_sampler.h.
#ifndef VISTREL_ALIGNMENT_NEON_IMAGE_SAMPLER_NEON_H_
#define VISTREL_ALIGNMENT_NEON_IMAGE_SAMPLER_NEON_H_

#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {
namespace image_sampler {

// HalfSample with an even source height and dst exactly
// (src.width / 2, src.height / 2). An odd source width drops the last
// column. 16 source columns per vector step.
bool HalfSampleSIMD(const NTSubImage<unsigned char>& src,
                    NTSubImage<unsigned char>* dst);
// The same on 16-bit values: 32-bit sums, arithmetic shift.
bool HalfSampleSIMD(const NTSubImage<short>& src, NTSubImage<short>* dst);

// QuadSample with source width and height multiples of 4 and dst exactly
// (src.width / 4, src.height / 4). Honours the strides.
bool QuadSampleSIMD(const NTBasicImage<unsigned char>& src,
                    NTBasicImage<unsigned char>* dst);

// SeparateInterleaved, 32 source bytes per vector step.
bool SeparateInterleavedSIMD(const NTBasicImage<unsigned char>& src,
                             NTBasicImage<unsigned char>* first,
                             NTBasicImage<unsigned char>* second);

}  // namespace image_sampler
}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NEON_IMAGE_SAMPLER_NEON_H_
