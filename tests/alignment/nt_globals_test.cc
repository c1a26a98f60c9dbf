/*
 * Tests the process-wide NTGlobals object: its cameras, sensor vectors, neon flag and list of
 * drawables. Nearly all cases work on the one instance that Instance() returns, so what one case
 * writes is seen by the next. They therefore put the camera and the flag back, count draw box
 * entries from the size found on entry, or run in a child process when they destroy something.
 */
#include "alignment/nt_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "alignment/nt_camera.h"

namespace vistrel {
namespace client_vision {
namespace {

// Counts Draw calls, so a test can tell listing from drawing. It adds no destructor of its own, so
// a destroyed instance leaves the draw box through NTDrawable.
class CountingDrawable : public NTDrawable {
 public:
  void Draw(NTDrawMode) override { ++draws; }
  int draws = 0;
};

TEST(NTGlobalsTest, InstanceIsCreatedOnceWithItsTwoCameras) {
  NTGlobals* globals = NTGlobals::Instance();
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(NTGlobals::instance_, globals);
  EXPECT_EQ(NTGlobals::Instance(), globals);

  const NTCamera* camera = globals->default_camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(camera->is_identity());
  EXPECT_FLOAT_EQ(camera->fx_rel(), 0.95f);
  EXPECT_FLOAT_EQ(camera->fy_rel(), 0.95f);
  // 319.5 is the middle of pixel columns 0 to 639, where cx lands for a relative offset of 0.
  EXPECT_FLOAT_EQ(camera->cx(), 319.5f);
  ASSERT_NE(globals->identity_camera(), nullptr);
  EXPECT_TRUE(globals->identity_camera()->is_identity());
}

TEST(NTGlobalsTest, PatchSizeIsEight) {
  NTGlobals* globals = NTGlobals::Instance();
  EXPECT_EQ(globals->patchsize(), 8);
  // Sensor values and the neon flag are changed only to show that the patch size does not depend
  // on them; the flag is cleared again afterwards.
  globals->set_compass(1.0f, 2.0f, 3.0f);
  globals->set_neon(true);
  EXPECT_EQ(globals->patchsize(), 8);
  globals->set_neon(false);
}

TEST(NTGlobalsTest, NormalizedSensorVectors) {
  NTGlobals* globals = NTGlobals::Instance();
  // The input lengths are 5, 1, 9 (the root of 1 + 64 + 16) and 0.001. The last shows that a short
  // vector is still scaled to length 1, not treated as zero.
  struct Case {
    const char* name;
    float v[3];
    float expected[3];
  } cases[] = {
      {"(3, 0, 4)", {3.0f, 0.0f, 4.0f}, {0.6f, 0.0f, 0.8f}},
      {"unit z", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
      {"negative, length 9", {-1.0f, 8.0f, -4.0f}, {-1.0f / 9, 8.0f / 9, -4.0f / 9}},
      {"tiny", {0.0f, -1e-3f, 0.0f}, {0.0f, -1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    globals->set_compass(c.v[0], c.v[1], c.v[2]);
    globals->set_accelerometer(c.v[0], c.v[1], c.v[2]);
    // No component of a unit vector can be -9, so an output left unwritten fails the comparison.
    float compass[3] = {-9, -9, -9};
    float accelerometer[3] = {-9, -9, -9};
    globals->normalized_compass(compass);
    globals->normalized_accelerometer(accelerometer);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(compass[i], c.expected[i], 1e-6f) << "compass " << i;
      EXPECT_NEAR(accelerometer[i], c.expected[i], 1e-6f) << "accelerometer " << i;
    }
    // The stored vector itself is unchanged.
    globals->normalized_compass(compass);
    EXPECT_NEAR(compass[0], c.expected[0], 1e-6f);
  }
  // The two vectors are kept apart.
  globals->set_compass(3.0f, 0.0f, 4.0f);
  // With shared storage this call would overwrite the compass vector, and compass[0] would come
  // out as 0 instead of 3 / 5.
  globals->set_accelerometer(0.0f, 2.0f, 0.0f);
  float compass[3];
  float accelerometer[3];
  globals->normalized_compass(compass);
  globals->normalized_accelerometer(accelerometer);
  EXPECT_FLOAT_EQ(compass[0], 0.6f);
  EXPECT_FLOAT_EQ(accelerometer[1], 1.0f);
  // A null output is ignored (it would crash if written).
  globals->normalized_compass(nullptr);
  globals->normalized_accelerometer(nullptr);
}

TEST(NTGlobalsTest, VgSetNeonClearsTheFlag) {
  NTGlobals* globals = NTGlobals::Instance();
  // The flag is set first so that clearing it is visible. The second VgSetNeon call below shows
  // that it clears and does not toggle.
  globals->set_neon(true);
  ASSERT_TRUE(globals->neon());
  VgSetNeon();
  EXPECT_FALSE(globals->neon());
  VgSetNeon();
  EXPECT_FALSE(globals->neon());
}

TEST(NTGlobalsTest, SetCameraReachesTheDefaultCamera) {
  NTGlobals* globals = NTGlobals::Instance();
  NTCamera* camera = globals->default_camera();
  ASSERT_NE(camera, nullptr);
  // All four relative values scale by 640, the vertical ones too: fy is 0.5 * 640 = 320 and cy is
  // -0.125 * 640 + 239.5 = 159.5.
  globals->SetCamera(1.0f, 0.5f, 0.25f, -0.125f);
  // The camera is updated in place, so a pointer fetched earlier stays good.
  EXPECT_EQ(globals->default_camera(), camera);
  EXPECT_FLOAT_EQ(camera->fx(), 640.0f);
  EXPECT_FLOAT_EQ(camera->fy(), 320.0f);
  EXPECT_FLOAT_EQ(camera->cx(), 160.0f + 319.5f);
  EXPECT_FLOAT_EQ(camera->cy(), -80.0f + 239.5f);
  // Puts back the values that InstanceIsCreatedOnceWithItsTwoCameras expects, since that case may
  // run later when tests are shuffled or repeated.
  globals->SetCamera(0.95f, 0.95f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(camera->fx(), 608.0f);
}

// The child answers through its exit code: 0 needs both cameras null after CleanUp, then a default
// camera with fx 0.5 * 640 = 320 while the identity camera stays null.
TEST(NTGlobalsTest, CleanUpDeletesBothCameras) {
  // Run in a child process so that the other tests keep their cameras.
  EXPECT_EXIT(
      {
        NTGlobals* globals = NTGlobals::Instance();
        globals->CleanUp();
        const bool cleared =
            globals->default_camera() == nullptr && globals->identity_camera() == nullptr;
        globals->CleanUp();  // nothing left to delete
        globals->OnPause();
        EXPECT_EQ(globals->patchsize(), 8);
        // The default camera comes back with the given parameters.
        globals->SetCamera(0.5f, 0.5f, 0.0f, 0.0f);
        const bool recreated = globals->default_camera() != nullptr &&
                               globals->default_camera()->fx() == 320.0f &&
                               globals->identity_camera() == nullptr;
        std::exit(cleared && recreated ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(NTGlobalsTest, DrawBoxListsADrawableOnce) {
  NTGLDrawBox& box = NTGlobals::Instance()->draw_box();
  // Other code may already have listed drawables in the shared box, so sizes and indices are taken
  // relative to this count.
  const size_t before = box.size();
  CountingDrawable a;
  CountingDrawable b;
  for (int frame = 0; frame < 5; ++frame) {
    box.AddSoft(&a);
    box.AddSoft(&b);
  }
  box.AddSoft(nullptr);
  EXPECT_EQ(box.size(), before + 2);
  EXPECT_TRUE(box.Contains(&a));
  EXPECT_TRUE(box.Contains(&b));
  EXPECT_EQ(box.entries()[before], &a);
  EXPECT_EQ(box.entries()[before + 1], &b);
  EXPECT_EQ(a.draws + b.draws, 0);  // listing never draws
}

TEST(NTGlobalsTest, DestroyedDrawableLeavesTheDrawBox) {
  NTGLDrawBox& box = NTGlobals::Instance()->draw_box();
  const size_t before = box.size();
  CountingDrawable keeper;
  box.AddSoft(&keeper);
  {
    auto first = std::make_unique<CountingDrawable>();
    auto second = std::make_unique<CountingDrawable>();
    box.AddSoft(first.get());
    box.AddSoft(second.get());
    ASSERT_EQ(box.size(), before + 3);
    // Kept only as a key for the lookup below; the object behind it is gone after reset().
    const NTDrawable* gone = first.get();
    first.reset();
    EXPECT_EQ(box.size(), before + 2);
    EXPECT_FALSE(box.Contains(gone));
    EXPECT_TRUE(box.Contains(second.get()));
    EXPECT_EQ(box.entries()[before], &keeper);  // order kept
  }
  EXPECT_EQ(box.size(), before + 1);
  EXPECT_TRUE(box.Contains(&keeper));
}

TEST(NTGlobalsTest, ClearEmptiesTheDrawBox) {
  NTGLDrawBox box;  // a box of its own: the singleton's may hold live entries
  CountingDrawable a;
  box.AddSoft(&a);
  box.Clear();
  EXPECT_EQ(box.size(), 0u);
  EXPECT_FALSE(box.Contains(&a));
  // Clear must forget the drawable fully, or this second AddSoft would be refused as a duplicate.
  box.AddSoft(&a);
  EXPECT_EQ(box.size(), 1u);
  box.Remove(&a);
  EXPECT_EQ(box.size(), 0u);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
