// The process-wide settings of the alignment code: the drawing hook
// interface and the list of registered drawables, the two cameras, the
// sensor vectors and the switch between the scalar and the NEON forms of
// the alignment kernels. Nothing here is locked: callers of the alignment
// code run on one thread.
#ifndef VISTREL_ALIGNMENT_NT_GLOBALS_H_
#define VISTREL_ALIGNMENT_NT_GLOBALS_H_

#include <cstddef>
#include <vector>

namespace vistrel {
namespace client_vision {

class NTCamera;

// How a drawable is asked to draw; no drawable inspects it.
enum class NTDrawMode { kDefault = 0 };

// Something that may be drawn. A drawable that is destroyed leaves the
// draw box of the settings singleton (if the singleton exists).
class NTDrawable {
 public:
  NTDrawable() = default;
  NTDrawable(const NTDrawable&) = default;
  NTDrawable& operator=(const NTDrawable&) = default;
  virtual void Draw(NTDrawMode mode) = 0;
  virtual ~NTDrawable();
};

// An ordered list of non-owning drawable pointers, each listed at most once.
class NTGLDrawBox {
 public:
  // Appends d unless it is null or already listed.
  void AddSoft(NTDrawable* d);
  // Takes d off the list (nothing when it is not listed).
  void Remove(const NTDrawable* d);
  // Empties the list; the allocated capacity stays.
  void Clear();

  bool Contains(const NTDrawable* d) const;
  size_t size() const { return entries_.size(); }
  const std::vector<NTDrawable*>& entries() const { return entries_; }

 private:
  std::vector<NTDrawable*> entries_;
};

// The settings singleton. Created on first use by Instance() and never
// destroyed.
class NTGlobals {
 public:
  // Null until the first Instance() call.
  static NTGlobals* instance_;

  static NTGlobals* Instance();

  NTGlobals(const NTGlobals&) = delete;
  NTGlobals& operator=(const NTGlobals&) = delete;

  // The side of the alignment patches: always 8.
  int patchsize() const { return 8; }

  // Sets the relative intrinsics of the default camera. After CleanUp the
  // default camera is created anew with these parameters.
  void SetCamera(float fx, float fy, float cx, float cy);

  // The stored vector divided by its length (x, y, z) into out[0..2]; a null
  // out writes nothing. A zero vector gives non-finite values.
  void normalized_compass(float* out) const;
  void normalized_accelerometer(float* out) const;

  void set_compass(float x, float y, float z);
  void set_accelerometer(float x, float y, float z);

  // Deletes both cameras; their pointers are null afterwards.
  void CleanUp();
  void OnPause() {}

  NTGLDrawBox& draw_box() { return draw_box_; }
  const NTGLDrawBox& draw_box() const { return draw_box_; }
  // Relative focal lengths 0.95, centred principal point; null after CleanUp.
  NTCamera* default_camera() const { return default_camera_; }
  // The identity camera; null after CleanUp.
  NTCamera* identity_camera() const { return identity_camera_; }

  // True selects the NEON forms of the alignment kernels.
  bool neon() const { return neon_ != 0; }
  void set_neon(bool on) { neon_ = on ? 1 : 0; }

 private:
  NTGlobals();
  ~NTGlobals() = default;

  NTGLDrawBox draw_box_;
  NTCamera* default_camera_ = nullptr;
  NTCamera* identity_camera_ = nullptr;
  float compass_[3] = {0.0f, 0.0f, 0.0f};
  float accelerometer_[3] = {0.0f, 0.0f, 0.0f};
  unsigned char neon_ = 0;
};

// Selects the scalar forms of the alignment kernels (clears the NEON flag).
void VgSetNeon();

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NT_GLOBALS_H_
