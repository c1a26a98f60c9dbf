// Which form of the barcode binarizers' kernels runs on this processor.
//
// Every vector kernel under barcode/neon/ is a twin of a scalar reference
// kernel and gives identical output, since all of their arithmetic is on
// integers. The twins are written once with NEON intrinsics; on x86 they
// compile through SIMDe to SSE2, which every x86-64 processor executes, and
// run faster there than the reference loops too. So the twins run on ARM
// processors with NEON and on x86-64, and the reference runs everywhere
// else. Some twins reinterpret byte lanes as wider ones and so assume
// little-endian lanes, as on every Android ABI and on x86.
#ifndef VISTREL_BARCODE_NEON_NEON_KERNELS_H_
#define VISTREL_BARCODE_NEON_NEON_KERNELS_H_

namespace quillon {

// True when the NEON twins of the binarizer kernels should run: on
// little-endian ARM when the processor has NEON, on x86-64 always,
// elsewhere never.
bool UseNeonKernels();

}  // namespace quillon

#endif  // VISTREL_BARCODE_NEON_NEON_KERNELS_H_
