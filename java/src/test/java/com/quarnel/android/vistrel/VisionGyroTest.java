package com.quarnel.android.vistrel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.util.Arrays;
import java.util.Random;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Drives VisionGyro through the JVM as the camera app does: windows of a smooth random scene,
 * moved between frames by a known number of pixels, stand for a panning camera. Bad input of
 * every kind must be ignored without writing outside an array or throwing.
 */
class VisionGyroTest {
  private static final int W = 640;
  private static final int H = 480;
  /** Room around the frame's window in the scene, for the shifts. */
  private static final int MARGIN = 40;
  private static final float SENTINEL = -7777.5f;
  private static final float[] IDENTITY = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  private static Scene scene;
  private static Scene other;

  @BeforeAll
  static void setUp() {
    scene = new Scene(new Random(17), W + 2 * MARGIN, H + 2 * MARGIN, 40);
    other = new Scene(new Random(29), W + 2 * MARGIN, H + 2 * MARGIN, 40);
  }

  // ---------------------------------------------------------------------------------------------
  // The scene.

  /**
   * Smooth random grey values: value noise of cells of {@code cell} pixels and of half that,
   * interpolated with a smoothstep, about 40 ... 215.
   */
  static final class Scene {
    final int width;
    final int height;
    final byte[] pixels;

    Scene(Random random, int width, int height, int cell) {
      this.width = width;
      this.height = height;
      float[] sum = new float[width * height];
      float amplitude = 1f;
      for (int c = cell; c >= cell / 2; c /= 2, amplitude /= 2) {
        int cw = width / c + 2;
        int ch = height / c + 2;
        float[] grid = new float[cw * ch];
        for (int i = 0; i < grid.length; ++i) grid[i] = random.nextFloat() * 2 - 1;
        for (int y = 0; y < height; ++y) {
          float fy = smooth((y % c) / (float) c);
          int gy = y / c;
          for (int x = 0; x < width; ++x) {
            float fx = smooth((x % c) / (float) c);
            int gx = x / c;
            float top = grid[gy * cw + gx] * (1 - fx) + grid[gy * cw + gx + 1] * fx;
            float bottom = grid[(gy + 1) * cw + gx] * (1 - fx) + grid[(gy + 1) * cw + gx + 1] * fx;
            sum[y * width + x] += amplitude * (top * (1 - fy) + bottom * fy);
          }
        }
      }
      pixels = new byte[width * height];
      for (int i = 0; i < sum.length; ++i) {
        pixels[i] = (byte) Math.max(0, Math.min(255, Math.round(128 + 60 * sum[i])));
      }
    }

    static float smooth(float t) {
      return t * t * (3 - 2 * t);
    }

    /**
     * The frame of w x h pixels in which the scene appears moved by (dx, dy) from the frame with
     * (0, 0): a point at (x, y) of that frame sits at (x + dx, y + dy) here. extra bytes of 0
     * follow the plane (an NV21 frame's chroma, say).
     */
    byte[] frame(int w, int h, int dx, int dy, int extra) {
      byte[] frame = new byte[w * h + extra];
      for (int y = 0; y < h; ++y) {
        System.arraycopy(pixels, (MARGIN - dy + y) * width + MARGIN - dx, frame, y * w, w);
      }
      return frame;
    }

    byte[] frame(int dx, int dy) {
      return frame(W, H, dx, dy, 0);
    }

    /**
     * The W x H frame in which the scene appears turned by angle (radians) about the centre
     * (cx, cy) of the frame with (0, 0): a point p of that frame sits at A (p - c) + c here, A =
     * [[cos, -sin], [sin, cos]] (clockwise on the screen for a positive angle, y pointing down).
     * Sampled bilinearly.
     */
    byte[] turned(double angle, double cx, double cy) {
      double cos = Math.cos(angle);
      double sin = Math.sin(angle);
      byte[] frame = new byte[W * H];
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          // The inverse turn finds the point of the unturned frame.
          double px = cos * (x - cx) + sin * (y - cy) + cx + MARGIN;
          double py = -sin * (x - cx) + cos * (y - cy) + cy + MARGIN;
          int x0 = (int) Math.floor(px);
          int y0 = (int) Math.floor(py);
          double fx = px - x0;
          double fy = py - y0;
          double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
          double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
          frame[y * W + x] = (byte) Math.round(top * (1 - fy) + bottom * fy);
        }
      }
      return frame;
    }

    int at(int x, int y) {
      return pixels[y * width + x] & 0xFF;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Helpers.

  static float[] sentinels(int length) {
    float[] values = new float[length];
    Arrays.fill(values, SENTINEL);
    return values;
  }

  /** The transform through the native method, into an array that starts with sentinels. */
  static float[] transform(int handle, boolean relativeToCenter) {
    float[] out = sentinels(9);
    VisionGyro.obtainVgTransformNative(handle, out, relativeToCenter);
    return out;
  }

  static float[] transform(VisionGyro gyro, boolean relativeToCenter) {
    return transform(gyro.handle(), relativeToCenter);
  }

  static void assertIdentity(String what, float[] m) {
    assertArrayEquals(IDENTITY, m, what + ": " + Arrays.toString(m));
  }

  /**
   * m is a translation by (dx, dy) within a pixel, with at most a trace of rotation, and its
   * last row is exactly 0, 0, 1.
   */
  static void assertShift(String what, float[] m, float dx, float dy) {
    String text = what + ": " + Arrays.toString(m);
    assertEquals(0f, m[6], text);
    assertEquals(0f, m[7], text);
    assertEquals(1f, m[8], text);
    assertEquals(1f, m[0], 0.005f, text);
    assertEquals(1f, m[4], 0.005f, text);
    assertEquals(0f, m[1], 0.005f, text);
    assertEquals(0f, m[3], 0.005f, text);
    assertEquals(dx, m[2], 1f, text);
    assertEquals(dy, m[5], 1f, text);
  }

  static int trackerHandle(ObjectTracker tracker) throws Exception {
    Field field = ObjectTracker.class.getDeclaredField("nativeObjectTracker");
    field.setAccessible(true);
    return field.getInt(tracker);
  }

  // ---------------------------------------------------------------------------------------------
  // Motion.

  @Test
  void identityBeforeASecondFrame() {
    VisionGyro gyro = new VisionGyro();
    try {
      assertTrue(gyro.hasNativeGyro());
      assertIdentity("a new gyro", transform(gyro, false));
      assertIdentity("a new gyro, centred", transform(gyro, true));
      gyro.nextFrame(scene.frame(0, 0), W, H);
      assertIdentity("after one frame", transform(gyro, false));
      assertIdentity("after one frame, centred", transform(gyro, true));
      assertIdentity("getTransform", gyro.getTransform(false));
    } finally {
      gyro.release();
    }
  }

  @Test
  void twoIdenticalFramesGiveExactlyTheIdentity() {
    int[][] sizes = {{W, H}, {320, 240}, {160, 120}, {39, 30}};
    for (int[] size : sizes) {
      String name = size[0] + " x " + size[1];
      byte[] frame = scene.frame(size[0], size[1], 0, 0, 0);
      VisionGyro gyro = new VisionGyro();
      try {
        gyro.nextFrame(frame, size[0], size[1]);
        gyro.nextFrame(frame.clone(), size[0], size[1]);
        assertIdentity(name, transform(gyro, false));
        assertIdentity(name + ", centred", transform(gyro, true));
      } finally {
        gyro.release();
      }
    }
  }

  @Test
  void shiftedFrameGivesItsTranslation() {
    // {width, height, dx, dy}: a shift of one pixel of the reduced frames (16 at 640 x 480,
    // 8 at 320 x 240).
    int[][] cases = {
      {W, H, 16, 0}, {W, H, -16, 0}, {W, H, 0, 16}, {W, H, 0, -16}, {320, 240, 8, 0},
    };
    for (int[] c : cases) {
      String name = c[0] + " x " + c[1] + " moved by (" + c[2] + ", " + c[3] + ")";
      VisionGyro gyro = new VisionGyro();
      try {
        gyro.nextFrame(scene.frame(c[0], c[1], 0, 0, 0), c[0], c[1]);
        // The second frame as the whole NV21 buffer: only its luminance plane is read.
        gyro.nextFrame(scene.frame(c[0], c[1], c[2], c[3], c[0] * c[1] / 2), c[0], c[1]);
        float[] corner = transform(gyro, false);
        float[] centred = transform(gyro, true);
        assertShift(name, corner, c[2], c[3]);
        assertShift(name + ", centred", centred, c[2], c[3]);
        float[] longer = sentinels(12);
        gyro.obtainTransform(longer, false);
        assertArrayEquals(corner, Arrays.copyOf(longer, 9), name + ": into a longer array");
        assertArrayEquals(sentinels(3), Arrays.copyOfRange(longer, 9, 12),
            name + ": only nine floats are written");
      } finally {
        gyro.release();
      }
    }
  }

  @Test
  void turnedFrameGivesItsRotationAboutTheCentre() {
    // The gyro's centre of a 640 x 480 frame is (320, 240).
    double cx = W / 2;
    double cy = H / 2;
    for (double degrees : new double[] {2, -3}) {
      double angle = Math.toRadians(degrees);
      float cos = (float) Math.cos(angle);
      float sin = (float) Math.sin(angle);
      String name = degrees + " degrees";
      VisionGyro gyro = new VisionGyro();
      try {
        gyro.nextFrame(scene.frame(0, 0), W, H);
        gyro.nextFrame(scene.turned(angle, cx, cy), W, H);
        float[] centred = transform(gyro, true);
        float[] corner = transform(gyro, false);
        // Measured from the centre, the turn has no translation; from the top-left pixel, the
        // centre stays put: t = c - A c.
        float[] expectedCentred = {cos, -sin, 0, sin, cos, 0, 0, 0, 1};
        float[] expectedCorner = {
          cos, -sin, (float) (cx - cos * cx + sin * cy),
          sin, cos, (float) (cy - sin * cx - cos * cy),
          0, 0, 1,
        };
        float[] tolerance = {0.005f, 0.005f, 1.5f, 0.005f, 0.005f, 1.5f, 0, 0, 0};
        for (int i = 0; i < 9; ++i) {
          assertEquals(expectedCentred[i], centred[i], tolerance[i],
              name + ", centred, element " + i + ": " + Arrays.toString(centred));
          assertEquals(expectedCorner[i], corner[i], tolerance[i],
              name + ", from the corner, element " + i + ": " + Arrays.toString(corner));
        }
      } finally {
        gyro.release();
      }
    }
  }

  @Test
  void eachFramePairHasItsOwnMotion() {
    VisionGyro gyro = new VisionGyro();
    try {
      int[][] positions = {{0, 0}, {16, 0}, {16, 16}, {16, 16}, {0, 16}};
      gyro.nextFrame(scene.frame(positions[0][0], positions[0][1]), W, H);
      for (int i = 1; i < positions.length; ++i) {
        gyro.nextFrame(scene.frame(positions[i][0], positions[i][1]), W, H);
        float dx = positions[i][0] - positions[i - 1][0];
        float dy = positions[i][1] - positions[i - 1][1];
        assertShift("frame " + i, transform(gyro, false), dx, dy);
      }
    } finally {
      gyro.release();
    }
  }

  @Test
  void aFrameOfAnotherSizeStartsOver() {
    VisionGyro gyro = new VisionGyro();
    try {
      gyro.nextFrame(scene.frame(0, 0), W, H);
      gyro.nextFrame(scene.frame(16, 0), W, H);
      float[] before = transform(gyro, false);
      assertShift("640 x 480", before, 16, 0);
      gyro.nextFrame(scene.frame(320, 240, 0, 0, 0), 320, 240);
      assertArrayEquals(before, transform(gyro, false), "a smaller frame is not aligned");
      gyro.nextFrame(scene.frame(320, 240, 0, -8, 0), 320, 240);
      assertShift("320 x 240", transform(gyro, false), 0, -8);
    } finally {
      gyro.release();
    }
  }

  @Test
  void twoGyrosAreIndependent() {
    VisionGyro still = new VisionGyro();
    VisionGyro moving = new VisionGyro();
    try {
      assertNotEquals(still.handle(), moving.handle());
      byte[] first = scene.frame(0, 0);
      still.nextFrame(first, W, H);
      moving.nextFrame(first, W, H);
      still.nextFrame(first, W, H);
      moving.nextFrame(scene.frame(16, 0), W, H);
      assertIdentity("the still gyro", transform(still, false));
      assertShift("the moving gyro", transform(moving, false), 16, 0);
      still.release();
      moving.nextFrame(scene.frame(0, 0), W, H);
      assertShift("the moving gyro after the other was released", transform(moving, false), -16,
          0);
    } finally {
      still.release();
      moving.release();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Bad input.

  @Test
  void badFramesAreIgnored() {
    // Every bad frame shows another scene: had one been used, the last frame would be aligned
    // with it instead of with the first.
    byte[] wrong = other.frame(0, 0);
    Object[][] cases = {
      {"null", null, W, H},
      {"empty", new byte[0], W, H},
      {"one byte short", Arrays.copyOf(wrong, W * H - 1), W, H},
      {"half a frame", Arrays.copyOf(wrong, W * H / 2), W, H},
      {"width 0", wrong, 0, H},
      {"height 0", wrong, W, 0},
      {"negative width", wrong, -W, H},
      {"negative height", wrong, W, -H},
      {"both negative", wrong, -W, -H},
      {"smallest int", wrong, Integer.MIN_VALUE, Integer.MIN_VALUE},
      {"largest int", wrong, Integer.MAX_VALUE, Integer.MAX_VALUE},
      {"32-bit product 0", wrong, 65536, 65536},
      {"32-bit product negative", wrong, 46341, 46341},
      {"32-bit product 65536", wrong, 65537, 65536},
      {"one row more", wrong, W, H + 1},
    };
    VisionGyro gyro = new VisionGyro();
    try {
      gyro.nextFrame(scene.frame(0, 0), W, H);
      for (Object[] c : cases) {
        gyro.nextFrame((byte[]) c[1], (Integer) c[2], (Integer) c[3]);
        assertIdentity(c[0] + ": still one frame", transform(gyro, false));
      }
      gyro.nextFrame(scene.frame(16, 0), W, H);
      assertShift("aligned with the first frame", transform(gyro, false), 16, 0);
    } finally {
      gyro.release();
    }
  }

  @Test
  void nullAndShortTransformArraysAreLeftAlone() {
    VisionGyro gyro = new VisionGyro();
    try {
      gyro.nextFrame(scene.frame(0, 0), W, H);
      gyro.nextFrame(scene.frame(16, 0), W, H);
      for (int handle : new int[] {gyro.handle(), 0, 12345}) {
        for (boolean centred : new boolean[] {false, true}) {
          String name = "handle " + handle + (centred ? ", centred" : "");
          VisionGyro.obtainVgTransformNative(handle, null, centred);
          for (int length : new int[] {0, 1, 8}) {
            float[] out = sentinels(length);
            VisionGyro.obtainVgTransformNative(handle, out, centred);
            assertArrayEquals(sentinels(length), out, name + ", " + length + " floats");
          }
        }
      }
      assertShift("the gyro kept its transform", transform(gyro, false), 16, 0);
    } finally {
      gyro.release();
    }
  }

  /**
   * Every native method with a handle that has no gyro: frames are ignored, the transform is the
   * identity, destroying does nothing.
   */
  static void assertNeutral(String name, int handle) {
    VisionGyro.nextFrameNative(handle, scene.frame(0, 0), W, H);
    VisionGyro.nextFrameNative(handle, scene.frame(16, 0), W, H);
    VisionGyro.nextFrameNative(handle, null, W, H);
    assertIdentity(name, transform(handle, false));
    assertIdentity(name + ", centred", transform(handle, true));
    float[] longer = sentinels(10);
    VisionGyro.obtainVgTransformNative(handle, longer, false);
    assertArrayEquals(IDENTITY, Arrays.copyOf(longer, 9), name + ": a longer array");
    assertEquals(SENTINEL, longer[9], name + ": only nine floats are written");
    float[] shorter = sentinels(8);
    VisionGyro.obtainVgTransformNative(handle, shorter, false);
    assertArrayEquals(sentinels(8), shorter, name + ": a short array");
    VisionGyro.destroyNative(handle);
  }

  @Test
  void handlesWithoutAGyroAreRejected() throws Exception {
    VisionGyro old = new VisionGyro();
    old.nextFrame(scene.frame(0, 0), W, H);
    int stale = old.handle();
    old.release();
    assertFalse(old.hasNativeGyro());

    // A live gyro that has seen one frame: a frame reaching it through a wrong handle would give
    // it a transform.
    VisionGyro live = new VisionGyro();
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      assertNotEquals(stale, live.handle(), "handles are not reused");
      live.nextFrame(scene.frame(0, 0), W, H);
      int foreign = trackerHandle(tracker);
      assertNotEquals(0, foreign);
      int[] handles = {
        0, stale, foreign, live.handle() + 1, live.handle() + 1000, -live.handle(), -1,
        Integer.MIN_VALUE, Integer.MAX_VALUE,
      };
      for (int handle : handles) assertNeutral("handle " + handle, handle);
      assertIdentity("the live gyro was not reached", transform(live, false));

      // The tracker whose handle was passed to destroyNative is still there.
      assertEquals(foreign, trackerHandle(tracker));
      float[] box = {100, 100, 200, 180};
      tracker.registerAppearanceInFrameNative("t", box[0], box[1], box[2], box[3],
          scene.frame(0, 0));
      float[] out = sentinels(4);
      tracker.getTrackedPositionNative("t", out);
      assertArrayEquals(box, out, "the tracker still works");

      live.nextFrame(scene.frame(16, 0), W, H);
      assertShift("the live gyro still works", transform(live, false), 16, 0);
    } finally {
      tracker.release();
      live.release();
    }
  }

  @Test
  void releaseIsFinalAndSafeToRepeat() {
    VisionGyro gyro = new VisionGyro();
    gyro.nextFrame(scene.frame(0, 0), W, H);
    gyro.nextFrame(scene.frame(16, 0), W, H);
    int handle = gyro.handle();
    assertNotEquals(0, handle);
    gyro.release();
    assertFalse(gyro.hasNativeGyro());
    gyro.release();
    VisionGyro.destroyNative(handle);
    VisionGyro.destroyNative(handle);
    assertNeutral("released handle", handle);

    // The Java API after release: neutral too.
    gyro.nextFrame(scene.frame(0, 0), W, H);
    gyro.nextFrame(scene.frame(16, 0), W, H);
    assertIdentity("after release", gyro.getTransform(false));
    float[] shorter = sentinels(8);
    gyro.obtainTransform(shorter, true);
    assertArrayEquals(sentinels(8), shorter);
  }

  @Test
  void closeUnderTryWithResourcesReleasesAndIsSafeTwiceAndAfterRelease() {
    VisionGyro closed;
    int held;
    try (VisionGyro gyro = new VisionGyro()) {
      closed = gyro;
      held = gyro.handle();
      assertNotEquals(0, held);
      gyro.nextFrame(scene.frame(0, 0), W, H);
      gyro.nextFrame(scene.frame(16, 0), W, H);
      assertShift("inside the try", transform(gyro, false), 16, 0);
    }
    assertFalse(closed.hasNativeGyro(), "closed at the end of the try");
    try (VisionGyro live = new VisionGyro()) {
      live.nextFrame(scene.frame(0, 0), W, H);
      closed.close();
      assertFalse(closed.hasNativeGyro());
      assertNeutral("handle of the closed gyro", held);
      closed.nextFrame(scene.frame(0, 0), W, H);
      closed.nextFrame(scene.frame(16, 0), W, H);
      assertIdentity("closed twice", closed.getTransform(false));
      live.nextFrame(scene.frame(0, 8), W, H);
      assertShift("another gyro is not touched", transform(live, false), 0, 8);
    }

    VisionGyro released = new VisionGyro();
    released.release();
    released.close();
    released.close();
    assertFalse(released.hasNativeGyro());
    assertIdentity("closed after release", released.getTransform(false));
  }

  // ---------------------------------------------------------------------------------------------
  // The refined alignment.

  @Test
  void setRefineTurnsTheRefinedAlignmentOnAndOff() {
    // A shift of two and a half reduced pixels one way and two the other.
    byte[] first = scene.frame(0, 0);
    byte[] moved = scene.frame(40, -32);
    VisionGyro plain = new VisionGyro();
    VisionGyro refined = new VisionGyro();
    try {
      refined.setRefine(true);
      for (VisionGyro gyro : new VisionGyro[] {plain, refined}) {
        gyro.nextFrame(first, W, H);
        gyro.nextFrame(moved, W, H);
      }
      float[] plainShift = transform(plain, false);
      float[] refinedShift = transform(refined, false);
      assertShift("refined", refinedShift, 40, -32);
      assertFalse(Arrays.equals(plainShift, refinedShift), "the mode reached the native gyro");
      // Turned on and off again: the plain gyro's result, exactly.
      VisionGyro toggled = new VisionGyro();
      try {
        toggled.setRefine(true);
        toggled.setRefine(false);
        toggled.nextFrame(first, W, H);
        toggled.nextFrame(moved, W, H);
        assertArrayEquals(plainShift, transform(toggled, false));
      } finally {
        toggled.release();
      }
    } finally {
      plain.release();
      refined.release();
    }
  }

  @Test
  void setRefineWithoutAGyroIsNeutral() throws Exception {
    VisionGyro old = new VisionGyro();
    int stale = old.handle();
    old.release();
    old.setRefine(true);
    VisionGyro live = new VisionGyro();
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      int[] handles = {0, stale, trackerHandle(tracker), live.handle() + 1, -1, Integer.MIN_VALUE};
      for (int handle : handles) {
        VisionGyro.setRefineNative(handle, true);
        assertNeutral("handle " + handle, handle);
      }
      // The live gyro stayed plain: its result equals a plain gyro's.
      VisionGyro plain = new VisionGyro();
      try {
        for (VisionGyro gyro : new VisionGyro[] {plain, live}) {
          gyro.nextFrame(scene.frame(0, 0), W, H);
          gyro.nextFrame(scene.frame(40, -32), W, H);
        }
        assertArrayEquals(transform(plain, false), transform(live, false));
      } finally {
        plain.release();
      }
    } finally {
      tracker.release();
      live.release();
    }
  }
}
