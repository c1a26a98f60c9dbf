/*
 * Keeps one lazily made settings object that holds the draw list, two heap-allocated cameras and
 * the two sensor vectors. Its pointer is a plain static, tested and set without a lock, so first
 * use belongs on the one alignment thread. Drawables unlist themselves through that pointer when
 * destroyed, so the list does not keep a pointer to a dead one.
 */
#include "alignment/nt_globals.h"

#include <algorithm>
#include <cmath>

#include "alignment/nt_camera.h"

namespace vistrel {
namespace client_vision {
namespace {

void Normalize(const float v[3], float* out) {
  if (out == nullptr) return;
  // Taken before out is written, so out may be v itself: (3, 0, 4) has length 5 and gives (0.6, 0,
  // 0.8).
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  out[0] = v[0] / length;
  out[1] = v[1] / length;
  out[2] = v[2] / length;
}

}  // namespace

NTDrawable::~NTDrawable() {
  // Never creates the singleton: a drawable destroyed before (or without)
  // it was never listed.
  if (NTGlobals::instance_ != nullptr) NTGlobals::instance_->draw_box().Remove(this);
}

void NTGLDrawBox::AddSoft(NTDrawable* d) {
  if (d == nullptr || Contains(d)) return;
  entries_.push_back(d);
}

void NTGLDrawBox::Remove(const NTDrawable* d) {
  entries_.erase(std::remove(entries_.begin(), entries_.end(), d), entries_.end());
}

void NTGLDrawBox::Clear() { entries_.clear(); }

bool NTGLDrawBox::Contains(const NTDrawable* d) const {
  return std::find(entries_.begin(), entries_.end(), d) != entries_.end();
}

NTGlobals* NTGlobals::instance_ = nullptr;

NTGlobals* NTGlobals::Instance() {
  if (instance_ == nullptr) instance_ = new NTGlobals();
  return instance_;
}

NTGlobals::NTGlobals()
    : default_camera_(new NTCamera(0.95f, 0.95f, 0.0f, 0.0f)),
      identity_camera_(new NTCamera()) {}

void NTGlobals::SetCamera(float fx, float fy, float cx, float cy) {
  if (default_camera_ == nullptr) {
    default_camera_ = new NTCamera(fx, fy, cx, cy);
  } else {
    // Changes the existing camera in place, so pointers already obtained from default_camera()
    // stay valid.
    default_camera_->SetParameters(fx, fy, cx, cy);
  }
}

void NTGlobals::normalized_compass(float* out) const { Normalize(compass_, out); }

void NTGlobals::normalized_accelerometer(float* out) const { Normalize(accelerometer_, out); }

void NTGlobals::set_compass(float x, float y, float z) {
  compass_[0] = x;
  compass_[1] = y;
  compass_[2] = z;
}

void NTGlobals::set_accelerometer(float x, float y, float z) {
  accelerometer_[0] = x;
  accelerometer_[1] = y;
  accelerometer_[2] = z;
}

void NTGlobals::CleanUp() {
  // Pointers obtained earlier must not be used after this. With the members null, a second call
  // does nothing and SetCamera can rebuild the default camera; the identity camera is not rebuilt.
  delete default_camera_;
  default_camera_ = nullptr;
  delete identity_camera_;
  identity_camera_ = nullptr;
}

void VgSetNeon() { NTGlobals::Instance()->set_neon(false); }

}  // namespace client_vision
}  // namespace vistrel
