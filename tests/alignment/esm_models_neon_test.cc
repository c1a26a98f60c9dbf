// The vector forms of the ESM normal equations against the scalar forms,
// on random inputs of sizes that are not multiples of the vector width.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "alignment/esm_models.h"
#include "alignment/nt_globals.h"
#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {
namespace {

using Mat3 = NTEsm::Matrix3;

constexpr double kInt32Max = 2147483647.0;

// Sets the NEON flag for its lifetime and clears it at the end.
class NeonFlag {
 public:
  explicit NeonFlag(bool on) { NTGlobals::Instance()->set_neon(on); }
  ~NeonFlag() { NTGlobals::Instance()->set_neon(false); }
  NeonFlag(const NeonFlag&) = delete;
  NeonFlag& operator=(const NeonFlag&) = delete;
};

// A model whose residual and combined gradient are random, as NTEsm::Step
// would leave them: mostly small residuals, some at and beyond the
// brightness limit, replaced outliers (2000, gradient 0), large negative
// ones, and gradients in -127..127 with some zeroed.
template <typename Model>
class RandomInputs : public Model {
 public:
  RandomInputs(int width, int height, uint32_t seed) : rng_(seed) {
    align_.Allocate(NTImageRef{width, height});
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) align_.Row(y)[x] = static_cast<unsigned char>(byte(rng_));
    }
    this->set_align_image(align_);
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<int> small(-300, 300);
    std::uniform_int_distribution<int> negative(-3000, -257);
    std::uniform_int_distribution<int> gradient(-127, 127);
    for (int y = 0; y < height; ++y) {
      short* r = this->residual_.Row(y);
      GradientPixel* g = this->warped_gradient_.Row(y);
      for (int x = 0; x < width; ++x) {
        const int k = kind(rng_);
        int value = small(rng_);
        if (k == 0) value = 2000;
        if (k == 1) value = 256;
        if (k == 2) value = 255;
        if (k == 3) value = negative(rng_);
        r[x] = static_cast<short>(value);
        const bool rejected = k == 0 || k == 4;
        g[x].data[0] = rejected ? 0 : gradient(rng_);
        g[x].data[1] = rejected ? 0 : gradient(rng_);
      }
    }
  }

 private:
  std::mt19937 rng_;
  NTImage<unsigned char> align_;
};

struct Outcome {
  Mat3 increment;
  int brightness_step = 0;
};

template <typename Model>
Outcome Update(Model* model, bool neon) {
  NeonFlag flag(neon);
  Outcome result;
  result.increment = model->UpdateTransformation(&result.brightness_step);
  return result;
}

struct Case {
  int width;
  int height;
};

std::string Name(const Case& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

TEST(NTEuclideanEsm, VectorSumsEqualScalarSumsOnEvenWidths) {
  const Case sizes[] = {{2, 1}, {8, 1}, {8, 7}, {16, 3}, {16, 9}, {40, 5}, {40, 13}, {6, 11}};
  uint32_t seed = 1;
  for (const Case& s : sizes) {
    SCOPED_TRACE(Name(s));
    RandomInputs<NTEuclideanEsm> model(s.width, s.height, seed++);
    const Outcome scalar = Update(&model, false);
    const NTEuclideanEsm::Matrix4d jtj = model.jtj();
    const NTEuclideanEsm::Vector4d jtr = model.jtr();
    // The vector form sums J^T J in 32-bit lanes: these inputs must fit.
    ASSERT_LT(jtj.cwiseAbs().maxCoeff(), kInt32Max);
    ASSERT_NE(jtr, NTEuclideanEsm::Vector4d::Zero());

    const Outcome vector = Update(&model, true);
    EXPECT_EQ(model.jtj(), jtj);
    EXPECT_EQ(model.jtr(), jtr);
    EXPECT_EQ(vector.increment, scalar.increment);
    EXPECT_EQ(vector.brightness_step, scalar.brightness_step);
  }
}

TEST(NTEuclideanEsm, VectorFormLeavesTheSumsZeroOnOddWidths) {
  const Case sizes[] = {{1, 1}, {1, 7}, {7, 3}, {9, 9}, {17, 5}, {33, 13}};
  uint32_t seed = 100;
  for (const Case& s : sizes) {
    SCOPED_TRACE(Name(s));
    RandomInputs<NTEuclideanEsm> model(s.width, s.height, seed++);
    Update(&model, false);
    ASSERT_NE(model.jtr(), NTEuclideanEsm::Vector4d::Zero());

    int step = 99;
    const Mat3 increment = [&] {
      NeonFlag flag(true);
      return model.UpdateTransformation(&step);
    }();
    // Only the damping is left: the zero system, solved to the identity.
    EXPECT_EQ(model.jtj(), NTEuclideanEsm::Matrix4d::Identity());
    EXPECT_EQ(model.jtr(), NTEuclideanEsm::Vector4d::Zero());
    EXPECT_EQ(increment, Mat3::Identity());
    EXPECT_EQ(step, 0);
  }
}

TEST(NTHomographyEsm, VectorSumsEqualScalarSums) {
  const Case sizes[] = {{1, 1}, {1, 9}, {7, 3}, {9, 9}, {17, 5}, {33, 13},
                        {8, 7}, {16, 1}, {40, 11}, {2, 3}};
  uint32_t seed = 200;
  for (const Case& s : sizes) {
    SCOPED_TRACE(Name(s));
    RandomInputs<NTHomographyEsm> model(s.width, s.height, seed++);
    const Outcome scalar = Update(&model, false);
    const NTHomographyEsm::Matrix9d jtj = model.jtj();
    const NTHomographyEsm::Vector9d jtr = model.jtr();
    // The vector form sums J^T r in 32-bit lanes: these inputs must fit.
    ASSERT_LT(jtr.cwiseAbs().maxCoeff(), kInt32Max);
    ASSERT_NE(jtr, NTHomographyEsm::Vector9d::Zero());

    const Outcome vector = Update(&model, true);
    EXPECT_EQ(model.jtj(), jtj);
    EXPECT_EQ(model.jtr(), jtr);
    EXPECT_EQ(vector.increment, scalar.increment);
    EXPECT_EQ(vector.brightness_step, scalar.brightness_step);
  }
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
