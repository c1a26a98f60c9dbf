#include "alignment/vision_gyro.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <Eigen/LU>

#include "alignment/image_sampler.h"
#include "alignment/nt_camera.h"

namespace vistrel {
namespace client_vision {

GyroMatrix TransformToMatrix(const Transform2D& transform) {
  GyroMatrix m;
  m << transform.A(0, 0), transform.A(0, 1), transform.t.x(),  //
      transform.A(1, 0), transform.A(1, 1), transform.t.y(),   //
      0.0f, 0.0f, 1.0f;
  return m;
}

Transform2D MatrixToTransform(const GyroMatrix& m) {
  // The first row alone defines the rotation; the second is rebuilt from it, so the result is
  // rigid whatever m holds. A first row of (3, 4) has length 5 and gives A = [[0.6, 0.8], [-0.8,
  // 0.6]].
  const float length = std::sqrt(m(0, 0) * m(0, 0) + m(0, 1) * m(0, 1));
  const float a = m(0, 0) / length;
  const float b = m(0, 1) / length;
  Transform2D transform;
  transform.A << a, b, -b, a;
  transform.t << m(0, 2) / m(2, 2), m(1, 2) / m(2, 2);
  return transform;
}

Eigen::Vector3f TransformLog(const Transform2D& transform) {
  const float a00 = transform.A(0, 0);
  const float a10 = transform.A(1, 0);
  const float theta = std::atan2(a10, a00);
  // 1/12 is the limit of the formula below as theta goes to 0, where numerator and denominator
  // both vanish; the switch at 0.01 rad avoids that 0/0.
  float k = 1.0f / 12.0f;
  if (std::fabs(static_cast<double>(theta)) >= 0.01) {
    k = (2.0f * a10 - theta * (a00 + 1.0f)) / (2.0f * theta * theta * a10);
  }
  const float tx = transform.t.x();
  const float ty = transform.t.y();
  const float half = theta / 2.0f;
  const float kt2 = k * theta * theta;
  // Applies the inverse of the exponential's translation factor, t - theta/2 * J t - k * theta^2 *
  // t with J t = (-ty, tx). Without rotation the twist is simply (tx, ty, 0).
  return Eigen::Vector3f(tx - half * -ty - kt2 * tx, ty - half * tx - kt2 * ty, theta);
}

// ------------------------------------------------------------ NTVisionGyro

namespace {

// A motion whose twist has a squared norm of limit or more (32 for the
// reduced frames) or is not a number is no start for a step: it becomes
// the identity.
void DropImplausible(Transform2D* transform, float limit = 32.0f) {
  const Eigen::Vector3f twist = TransformLog(*transform);
  if (!(twist.squaredNorm() < limit)) *transform = Transform2D();  // also NaN
}

// The refined mode's limit for an image of this width: 32 for 40 pixels or
// fewer, growing with the square of the width (the same part of the frame).
float TwistLimit(int width) {
  const float scale = static_cast<float>(width) / 40.0f;
  return scale > 1.0f ? 32.0f * scale * scale : 32.0f;
}

// One ESM step of esm from transform, which maps the align image's centred
// coordinates to the fixed image's centred ones, (cx, cy) being the fixed
// image's centre; adds the brightness increment to *offset and returns the
// transform composed with the step's increment.
Transform2D StepFrom(NTEuclideanEsm* esm, float cx, float cy, const Transform2D& transform,
                     int* offset) {
  GyroMatrix m = TransformToMatrix(transform);
  m(0, 2) += cx;
  m(1, 2) += cy;
  int d = 0;
  const GyroMatrix r = esm->Step(2.56f, m, *offset, false, &d);
  *offset += d;
  return MatrixToTransform(TransformToMatrix(transform) * r);
}

// ESM steps of esm from *transform until one moves no pixel of the
// image by more than kRefineSettled (its shift plus its turn times the
// mean half side), at most max_steps. Returns the number of steps.
int StepUntilSettled(NTEuclideanEsm* esm, float cx, float cy, int max_steps,
                     Transform2D* transform, int* offset) {
  const float reach = static_cast<float>(std::abs(esm->fixed_image().width) +
                                          std::abs(esm->fixed_image().height)) * 0.5f;
  const float limit = TwistLimit(esm->fixed_image().width);
  for (int i = 0; i < max_steps; ++i) {
    DropImplausible(transform, limit);
    const Transform2D next = StepFrom(esm, cx, cy, *transform, offset);
    const Transform2D increment = MatrixToTransform(
        TransformToMatrix(*transform).inverse() * TransformToMatrix(next));
    *transform = next;
    const float turn = std::fabs(increment.A(1, 0)) * reach;
    if (increment.t.norm() + turn < VisionGyroOptions::kRefineSettled) return i + 1;
  }
  return max_steps;
}

// The sum of the squared residuals, each at most 255^2 (outliers and
// pixels without a counterpart count as 255^2).
int64_t TruncatedSquares(const NTImage<short>& residual) {
  int64_t sum = 0;
  for (int y = 0; y < residual.height; ++y) {
    const short* row = residual.Row(y);
    for (int x = 0; x < residual.width; ++x) {
      const int r = row[x];
      sum += r * r < 65025 ? r * r : 65025;
    }
  }
  return sum;
}

// Where the centred coordinates of an image's halving have their origin, in
// the centred coordinates of the image (a halved pixel x shows the image's
// pixels 2x and 2x + 1, centred at 2x + 0.5).
Eigen::Vector2f HalvedOrigin(const NTImage<unsigned char>& image) {
  const int hw = image.width >> 1;
  const int hh = image.height >> 1;
  return Eigen::Vector2f(2 * (hw >> 1) + 0.5f - static_cast<float>(image.width / 2),
                         2 * (hh >> 1) + 0.5f - static_cast<float>(image.height / 2));
}

}  // namespace

bool NTVisionGyro::ComputeAlignment(const NTImage<unsigned char>& previous,
                                    const NTImage<unsigned char>& current) {
  if (previous.width * previous.height <= 0 || current.width * current.height <= 0) {
    return false;
  }
  Transform2D transform;
  if (start_from_last_) transform = last_transform_;
  last_width_ = current.width;
  last_height_ = current.height;
  if (options_.refine) {
    last_transform_ = RefineAlignment(previous, current, transform);
    return true;
  }
  const float cx = static_cast<float>(current.width / 2);
  const float cy = static_cast<float>(current.height / 2);
  esm_.fixed_image() = current;
  esm_.set_align_image(previous);
  int offset = 0;
  for (int i = 0; i < 3; ++i) {
    DropImplausible(&transform);
    transform = StepFrom(&esm_, cx, cy, transform, &offset);
  }
  last_steps_ = 3;
  last_coarse_steps_ = 0;
  last_transform_ = transform;
  return true;
}

Transform2D NTVisionGyro::RefineAlignment(const NTImage<unsigned char>& previous,
                                          const NTImage<unsigned char>& current,
                                          Transform2D transform) {
  // The pyramid: the frames, then their halves while those are at least
  // kRefineMinCoarseWidth x kRefineMinCoarseHeight.
  const NTImage<unsigned char>* previous_level[kRefineLevels] = {&previous};
  const NTImage<unsigned char>* current_level[kRefineLevels] = {&current};
  const auto big_enough = [](const NTImageRef& size) {
    return size.x >= VisionGyroOptions::kRefineMinCoarseWidth &&
           size.y >= VisionGyroOptions::kRefineMinCoarseHeight;
  };
  int levels = 1;
  for (; levels < kRefineLevels; ++levels) {
    const NTImage<unsigned char>& p = *previous_level[levels - 1];
    const NTImage<unsigned char>& c = *current_level[levels - 1];
    const NTImageRef half_previous{p.width >> 1, p.height >> 1};
    const NTImageRef half_current{c.width >> 1, c.height >> 1};
    if (!big_enough(half_previous) || !big_enough(half_current)) break;
    coarse_previous_[levels - 1].Allocate(half_previous);
    coarse_current_[levels - 1].Allocate(half_current);
    image_sampler::HalfSample<unsigned char, unsigned char>(p, &coarse_previous_[levels - 1]);
    image_sampler::HalfSample<unsigned char, unsigned char>(c, &coarse_current_[levels - 1]);
    previous_level[levels] = &coarse_previous_[levels - 1];
    current_level[levels] = &coarse_current_[levels - 1];
  }
  // p' = A p + t in a level's centred coordinates is p' = A p + t' in its
  // halves', with 2 t' = t - o' + A o for the halves' origins o (the
  // previous frame's) and o' (the current one's).
  const auto down = [&](int level, Transform2D* motion) {
    const Eigen::Vector2f o = HalvedOrigin(*previous_level[level]);
    const Eigen::Vector2f o_current = HalvedOrigin(*current_level[level]);
    motion->t = (motion->t - o_current + motion->A * o) * 0.5f;
  };
  const auto up = [&](int level, Transform2D* motion) {
    const Eigen::Vector2f o = HalvedOrigin(*previous_level[level]);
    const Eigen::Vector2f o_current = HalvedOrigin(*current_level[level]);
    motion->t = 2.0f * motion->t + o_current - motion->A * o;
  };
  const auto esm_of = [&](int level) { return level == 0 ? &esm_ : &coarse_esm_[level - 1]; };
  const auto steps = [&](int level, int max_steps, Transform2D* motion, int* offset) {
    NTEuclideanEsm* esm = esm_of(level);
    return StepUntilSettled(esm, static_cast<float>(current_level[level]->width / 2),
                            static_cast<float>(current_level[level]->height / 2), max_steps,
                            motion, offset);
  };

  int offset = 0;
  last_steps_ = 0;
  last_coarse_steps_ = 0;
  DropImplausible(&transform, TwistLimit(current.width));
  const bool two_starts =
      levels > 1 && start_from_last_ && TransformToMatrix(transform) != GyroMatrix::Identity();
  for (int level = 0; level + 1 < levels; ++level) down(level, &transform);
  for (int level = levels - 1; level >= 0; --level) {
    NTEuclideanEsm* esm = esm_of(level);
    esm->fixed_image() = *current_level[level];
    esm->set_align_image(*previous_level[level]);
    const bool coarsest = level == levels - 1 && levels > 1;
    const int max_steps = coarsest     ? VisionGyroOptions::kRefineMaxCoarseSteps
                          : level == 0 ? VisionGyroOptions::kRefineMaxFineSteps
                                       : VisionGyroOptions::kRefineMaxSteps;
    const int taken = steps(level, max_steps, &transform, &offset);
    if (level == 0) {
      last_steps_ = taken;
    } else {
      last_coarse_steps_ += taken;
    }
    if (coarsest && two_starts) {
      // From the identity too (hand-held motion turns back often); the
      // start whose last step left the lower truncated residual wins.
      const int64_t from_last = TruncatedSquares(esm->residual());
      Transform2D still;
      for (int l = 0; l + 1 < levels; ++l) down(l, &still);
      int still_offset = 0;
      last_coarse_steps_ += steps(level, max_steps, &still, &still_offset);
      if (TruncatedSquares(esm->residual()) < from_last) {
        transform = still;
        offset = still_offset;
      }
    }
    if (level > 0) up(level - 1, &transform);
  }
  return transform;
}

GyroMatrix NTVisionGyro::GetLastTransformConverted(int factor, bool relative_to_center) const {
  // k takes full-resolution pixels to centred reduced ones, and the result is k_inv * T * k. With
  // factor 8 and a reduced width of 40, x = 160 becomes 160 / 8 - 20 = 0, and k_inv takes 0 back
  // to 160. Relative to the centre, just the scale remains: a shift of 1.5 becomes 12 pixels.
  GyroMatrix k = GyroMatrix::Identity();
  k(0, 0) = 1.0f / static_cast<float>(factor);
  k(1, 1) = k(0, 0);
  if (!relative_to_center) {
    k(0, 2) = -static_cast<float>(last_width_ >> 1);
    k(1, 2) = -static_cast<float>(last_height_ >> 1);
  }
  GyroMatrix k_inv = GyroMatrix::Identity();
  k_inv(0, 0) = 1.0f / k(0, 0);
  k_inv(1, 1) = 1.0f / k(1, 1);
  k_inv(0, 2) = -k(0, 2) * k_inv(0, 0);
  k_inv(1, 2) = -k(1, 2) * k_inv(1, 1);
  return k_inv * (TransformToMatrix(last_transform_) * k);
}

GyroMatrix NTVisionGyro::GetLastTransformConverted(const NTCamera* camera) const {
  // The level follows from the reduced width, and both matrices get the same level and centre so
  // that they match. camera is dereferenced unchecked.
  const int level = camera->GetLevelForImageWidth(last_width_);
  const NTImageRef centre{last_width_ >> 1, last_height_ >> 1};
  const GyroMatrix k = camera->GetCameraMatrix(static_cast<unsigned char>(level), centre);
  const GyroMatrix k_inv =
      camera->GetInverseCameraMatrix(static_cast<unsigned char>(level), centre);
  return (k_inv * TransformToMatrix(last_transform_)) * k;
}

// ------------------------------------------------------- VisionGyroWrapper

namespace {

// The size of a frame reduced by the factor for its width: halvings and
// quarterings of the integer sizes, as the samplers produce them.
NTImageRef ReducedSize(int factor, int width, int height) {
  // The double shifts follow the two passes through scratch_ in NextFrame: 319 x 239 at factor 8
  // goes to 79 x 59, then 39 x 29.
  switch (factor) {
    case 1:
      return NTImageRef{width, height};
    case 2:
      return NTImageRef{width >> 1, height >> 1};
    case 4:
      return NTImageRef{width >> 2, height >> 2};
    case 8:
      return NTImageRef{(width >> 2) >> 1, (height >> 2) >> 1};
    default:
      return NTImageRef{(width >> 2) >> 2, (height >> 2) >> 2};
  }
}

}  // namespace

int VisionGyroWrapper::FactorForWidth(int width) {
  // From width 40 up to 319 the reduced width stays within 20 to 39; from 320 on it grows with the
  // frame, 1280 giving 80. Height plays no part.
  if (width <= 39) return 1;
  if (width <= 79) return 2;
  if (width <= 159) return 4;
  if (width <= 319) return 8;
  return 16;
}

VisionGyroWrapper::VisionGyroWrapper()
    : gyro_(new NTVisionGyro()),
      current_(new NTImage<unsigned char>()),
      previous_(new NTImage<unsigned char>()),
      scratch_(new NTImage<unsigned char>()) {}

VisionGyroWrapper::VisionGyroWrapper(const VisionGyroOptions& options) : VisionGyroWrapper() {
  gyro_->set_options(options);
}

VisionGyroWrapper::~VisionGyroWrapper() = default;

bool VisionGyroWrapper::AcceptsFrameSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
         static_cast<long long>(width) * height <= kMaxFramePixels;
}

int VisionGyroWrapper::RefinedFactorForWidth(int width) {
  const int factor = FactorForWidth(width);
  return factor > 1 ? factor / 2 : 1;
}

void VisionGyroWrapper::NextFrame(const unsigned char* data, int width, int height) {
  VgSetNeon();
  if (data == nullptr || !AcceptsFrameSize(width, height)) return;
  const int factor = options().refine ? RefinedFactorForWidth(width) : FactorForWidth(width);
  const NTImageRef reduced = ReducedSize(factor, width, height);
  // A frame too small to reduce would leave the reduced buffer at its old
  // size and overrun the samplers' bounds: it is skipped.
  if (reduced.x <= 0 || reduced.y <= 0) return;

  std::swap(current_, previous_);
  NTSubImage<unsigned char> frame;
  frame.data = const_cast<unsigned char*>(data);
  frame.width = width;
  frame.height = height;
  frame.stride = width;
  current_->Allocate(reduced);
  switch (factor) {
    case 1:
      for (int y = 0; y < height; ++y) std::memcpy(current_->Row(y), frame.Row(y), width);
      break;
    case 2:
      image_sampler::HalfSample<unsigned char, unsigned char>(frame, current_.get());
      break;
    case 4:
      image_sampler::QuadSample<unsigned char, unsigned char>(frame, current_.get());
      break;
    case 8:
      scratch_->Allocate(NTImageRef{width >> 2, height >> 2});
      image_sampler::QuadSample<unsigned char, unsigned char>(frame, scratch_.get());
      image_sampler::HalfSample<unsigned char, unsigned char>(*scratch_, current_.get());
      break;
    default:
      scratch_->Allocate(NTImageRef{width >> 2, height >> 2});
      image_sampler::QuadSample<unsigned char, unsigned char>(frame, scratch_.get());
      image_sampler::QuadSample<unsigned char, unsigned char>(*scratch_, current_.get());
      break;
  }
  // A frame of another reduced size than its predecessor starts a new
  // stream: it is kept for the next frame, and the motion measured so far
  // (with the factor it was measured at) stays.
  const bool same_size = previous_->size() == current_->size();
  if (same_size && gyro_->ComputeAlignment(*previous_, *current_)) factor_ = factor;
  if (!valid_) factor_ = factor;
  valid_ = gyro_->last_width() * gyro_->last_height() > 1;
  NTGlobals::Instance()->draw_box().AddSoft(gyro_.get());
}

void VisionGyroWrapper::FillArrayWithLastTransformConverted(bool relative_to_center,
                                                            float* out) const {
  if (out == nullptr) return;
  if (!valid_) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, identity, sizeof(identity));
    return;
  }
  GyroMatrix m = gyro_->GetLastTransformConverted(factor_, relative_to_center);
  m /= m(2, 2);
  // Row-major order: out[2] and out[5] are the x and y translation.
  for (int i = 0; i < 9; ++i) out[i] = m(i / 3, i % 3);
}

}  // namespace client_vision
}  // namespace vistrel
