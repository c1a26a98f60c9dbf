package com.quarnel.android.vistrel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.util.Arrays;
import java.util.Random;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Drives ObjectTracker through the JVM as the camera app does: a textured square moves over a
 * textured, still background, and the tracker follows it from the box registered in the first
 * frame. Bad input of every kind must be rejected without writing anything.
 */
class ObjectTrackerTest {
  private static final int W = 320;
  private static final int H = 240;
  private static final int SIDE = 64;
  private static final int START_X = 80;
  private static final int START_Y = 70;
  private static final int STEP_X = 3;
  private static final int STEP_Y = 2;
  private static final int FRAMES = 21;
  private static final long T0 = 5_000_000_000_000L;
  private static final long DT = 33_333_333L;
  private static final String ID = "target";
  private static final float SENTINEL = -7777.5f;

  private static byte[] background;
  private static byte[] texture;
  private static Field handleField;

  @BeforeAll
  static void setUp() throws Exception {
    background = blockTexture(new Random(11), W, H, 6);
    texture = blockTexture(new Random(23), SIDE, SIDE, 5);
    handleField = ObjectTracker.class.getDeclaredField("nativeObjectTracker");
    handleField.setAccessible(true);
  }

  // ---------------------------------------------------------------------------------------------
  // The scene.

  /** Random grey blocks of cell x cell pixels, softened by a 3 x 3 mean. */
  static byte[] blockTexture(Random random, int w, int h, int cell) {
    int cw = (w + cell - 1) / cell;
    int ch = (h + cell - 1) / cell;
    int[] grid = new int[cw * ch];
    for (int i = 0; i < grid.length; ++i) grid[i] = 30 + random.nextInt(196);
    int[] sharp = new int[w * h];
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) sharp[y * w + x] = grid[(y / cell) * cw + x / cell];
    }
    byte[] soft = new byte[w * h];
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int sx = Math.min(w - 1, Math.max(0, x + dx));
            int sy = Math.min(h - 1, Math.max(0, y + dy));
            sum += sharp[sy * w + sx];
          }
        }
        soft[y * w + x] = (byte) (sum / 9);
      }
    }
    return soft;
  }

  static int targetX(int frame) {
    return START_X + STEP_X * frame;
  }

  static int targetY(int frame) {
    return START_Y + STEP_Y * frame;
  }

  static long time(int frame) {
    return T0 + DT * frame;
  }

  /** The square's true box in a frame: left, top, right, bottom. */
  static float[] truth(int frame) {
    return new float[] {
      targetX(frame), targetY(frame), targetX(frame) + SIDE, targetY(frame) + SIDE
    };
  }

  /** The background with the target square pasted with its top left corner at (x0, y0). */
  static byte[] withTarget(int x0, int y0) {
    byte[] pixels = background.clone();
    for (int y = 0; y < SIDE; ++y) {
      System.arraycopy(texture, y * SIDE, pixels, (y0 + y) * W + x0, SIDE);
    }
    return pixels;
  }

  /** The scene's frame: the target at its place in that frame. */
  static byte[] frame(int frame) {
    return withTarget(targetX(frame), targetY(frame));
  }

  static float iou(float[] a, float[] b) {
    float iw = Math.min(a[2], b[2]) - Math.max(a[0], b[0]);
    float ih = Math.min(a[3], b[3]) - Math.max(a[1], b[1]);
    if (iw <= 0 || ih <= 0) return 0;
    float inter = iw * ih;
    float union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter;
    return inter / union;
  }

  static float[] sentinelBox() {
    float[] out = new float[4];
    Arrays.fill(out, SENTINEL);
    return out;
  }

  static float[] position(ObjectTracker tracker, String id) {
    float[] out = sentinelBox();
    tracker.getTrackedPositionNative(id, out);
    return out;
  }

  static void register(ObjectTracker tracker, String id, float[] box, byte[] frame) {
    tracker.registerAppearanceInFrameNative(id, box[0], box[1], box[2], box[3], frame);
  }

  /** A tracker that has seen frames 0 .. last of the scene, the target registered in frame 0. */
  static ObjectTracker trackedUpTo(int last) {
    ObjectTracker tracker = new ObjectTracker(W, H);
    register(tracker, ID, truth(0), frame(0));
    for (int i = 0; i <= last; ++i) tracker.nextFrameNative(frame(i), time(i), null);
    return tracker;
  }

  static int handle(ObjectTracker tracker) throws IllegalAccessException {
    return handleField.getInt(tracker);
  }

  static void setHandle(ObjectTracker tracker, int value) throws IllegalAccessException {
    handleField.setInt(tracker, value);
  }

  static void assertFollows(String what, float[] expected, float[] actual) {
    float cx = (actual[0] + actual[2]) / 2 - (expected[0] + expected[2]) / 2;
    float cy = (actual[1] + actual[3]) / 2 - (expected[1] + expected[3]) / 2;
    assertTrue(iou(expected, actual) > 0.7f && Math.hypot(cx, cy) < 4,
        what + ": expected about " + Arrays.toString(expected) + ", got "
            + Arrays.toString(actual));
  }

  // ---------------------------------------------------------------------------------------------
  // Tracking.

  @Test
  void followsTheMovingTarget() {
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      register(tracker, ID, truth(0), frame(0));
      assertArrayEquals(truth(0), position(tracker, ID), "a new target sits at its box");
      assertTrue(tracker.isObjectVisible(ID), "a new target is visible");
      for (int i = 0; i < FRAMES; ++i) {
        tracker.nextFrameNative(frame(i), time(i), null);
        float[] box = position(tracker, ID);
        if (i == 0) {
          assertArrayEquals(truth(0), box, "the first frame only fills the pyramids");
        } else {
          assertFollows("frame " + i, truth(i), box);
          float correlation = tracker.getCurrentCorrelation(ID);
          assertTrue(correlation > 0.7f && correlation <= 1.0001f,
              "frame " + i + ": correlation " + correlation);
          assertTrue(tracker.isObjectVisible(ID), "frame " + i);
        }
      }
      // A box of the first frame carried through every stored step to the present.
      float[] t = truth(0);
      float[] carried = sentinelBox();
      tracker.getCurrentPositionNative(time(0), t[0], t[1], t[2], t[3], carried);
      assertFollows("first-frame box carried to the newest frame", truth(FRAMES - 1), carried);
    } finally {
      tracker.release();
    }
  }

  @Test
  void robustModeIsOptInFollowsTheTargetAndEndsWithANewTracker() {
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      assertFalse(tracker.isRobust(), "a new tracker runs in the plain mode");
      tracker.setRobust(true);
      assertTrue(tracker.isRobust());
      register(tracker, ID, truth(0), frame(0));
      for (int i = 0; i < FRAMES; ++i) {
        tracker.nextFrameNative(frame(i), time(i), null);
        if (i > 0) {
          assertFollows("robust, frame " + i, truth(i), position(tracker, ID));
          assertTrue(tracker.isObjectVisible(ID), "robust, frame " + i);
        }
      }
      tracker.setRobust(false);
      assertFalse(tracker.isRobust());
      tracker.setRobust(true);
      tracker.initNative(W, H);
      assertFalse(tracker.isRobust(), "initNative starts a plain tracker");
    } finally {
      tracker.release();
    }
  }

  @Test
  void vanishedTargetTurnsInvisibleOnItsEighthLowFrameAndBackWhenItReturns() {
    ObjectTracker tracker = trackedUpTo(9);
    try {
      assertTrue(tracker.getCurrentCorrelation(ID) > 0.7f);
      // The square is gone: the box now holds background texture, unlike the exemplar.
      long t = time(10);
      for (int low = 1; low <= 9; ++low) {
        tracker.nextFrameNative(background, t++, null);
        float correlation = tracker.getCurrentCorrelation(ID);
        assertTrue(correlation < 0.4f, "frame " + low + " without the target: " + correlation);
        assertEquals(low <= 7, tracker.isObjectVisible(ID), "low frame " + low);
      }
      // Back where the tracker keeps the box: one good frame makes it visible again.
      float[] box = position(tracker, ID);
      int x0 = Math.round(box[0]);
      int y0 = Math.round(box[1]);
      assertTrue(x0 >= 0 && y0 >= 0 && x0 + SIDE <= W && y0 + SIDE <= H, Arrays.toString(box));
      byte[] back = withTarget(x0, y0);
      for (int i = 0; i < 2; ++i) tracker.nextFrameNative(back, t++, null);
      assertTrue(tracker.getCurrentCorrelation(ID) >= 0.4f, "target back in its box");
      assertTrue(tracker.isObjectVisible(ID), "target back in its box");
    } finally {
      tracker.release();
    }
  }

  @Test
  void currentPositionCarriesBoxesFromTheirFrame() {
    ObjectTracker tracker = trackedUpTo(FRAMES - 1);
    try {
      float[] box = {40.5f, 30.25f, 90.75f, 100f};
      float[] out = sentinelBox();
      tracker.getCurrentPositionNative(time(FRAMES - 1), box[0], box[1], box[2], box[3], out);
      assertArrayEquals(box, out, "a box of the newest frame stays as it is");

      out = sentinelBox();
      tracker.getCurrentPositionNative(T0 - 1, box[0], box[1], box[2], box[3], out);
      assertArrayEquals(box, out, "a box older than every stored frame stays as it is");

      float[] previous = truth(FRAMES - 2);
      out = sentinelBox();
      tracker.getCurrentPositionNative(
          time(FRAMES - 2), previous[0], previous[1], previous[2], previous[3], out);
      assertFollows("one frame step", truth(FRAMES - 1), out);

      // A longer array: only the first four floats are written.
      float[] longer = new float[6];
      Arrays.fill(longer, SENTINEL);
      tracker.getCurrentPositionNative(time(FRAMES - 1), box[0], box[1], box[2], box[3], longer);
      assertArrayEquals(box, Arrays.copyOf(longer, 4));
      assertEquals(SENTINEL, longer[4]);
      assertEquals(SENTINEL, longer[5]);
    } finally {
      tracker.release();
    }
  }

  @Test
  void motionPriorOfSixFloatsIsUsedAndShorterOnesAreIgnored() {
    float[][] priors = {
      {1, 0, STEP_X, 0, 1, STEP_Y},
      {1, 0, STEP_X, 0, 1, STEP_Y, 99, 99},  // only the first six count
      {1, 0, STEP_X, 0, 1},  // too short: no prior, the frame still counts
      {},
      null,
    };
    for (int p = 0; p < priors.length; ++p) {
      String name = "prior " + (priors[p] == null ? "null" : Arrays.toString(priors[p]));
      float[] prior = priors[p] == null ? null : priors[p].clone();
      ObjectTracker tracker = new ObjectTracker(W, H);
      try {
        register(tracker, ID, truth(0), frame(0));
        for (int i = 0; i < 8; ++i) tracker.nextFrameNative(frame(i), time(i), prior);
        assertFollows(name, truth(7), position(tracker, ID));
        assertTrue(tracker.getFeaturesNative(false).length > 0, name + ": frames were processed");
        if (prior != null) assertArrayEquals(priors[p], prior, name + ": the prior is only read");
      } finally {
        tracker.release();
      }
    }
  }

  @Test
  void repeatedRegistrationKeepsOneTargetAndForgetRemovesIt() {
    ObjectTracker tracker = trackedUpTo(5);
    try {
      float[] before = position(tracker, ID);
      // An existing id keeps its position; only its model learns the new appearance.
      register(tracker, ID, truth(5), frame(5));
      assertArrayEquals(before, position(tracker, ID));

      tracker.forgetNative(ID);
      assertArrayEquals(sentinelBox(), position(tracker, ID), "forgotten");
      assertEquals(0f, tracker.getCurrentCorrelation(ID));
      assertFalse(tracker.isObjectVisible(ID));

      // Registered anew at another box, it starts there.
      float[] fresh = {10, 20, 50, 60};
      register(tracker, ID, fresh, frame(5));
      assertArrayEquals(fresh, position(tracker, ID));
    } finally {
      tracker.release();
    }
  }

  @Test
  void previousPositionIsCarriedToThePresent() {
    ObjectTracker tracker = trackedUpTo(10);
    try {
      // The host says: in frame 9 the target was at its true box. The tracker carries that box
      // one step and takes it as the target's position.
      float[] measured = truth(9);
      tracker.setPreviousPositionNative(
          ID, measured[0], measured[1], measured[2], measured[3], time(9));
      assertFollows("set in frame 9", truth(10), position(tracker, ID));
      // Set in the newest frame: taken exactly.
      float[] exact = {100, 80, 170, 150};
      tracker.setPreviousPositionNative(ID, exact[0], exact[1], exact[2], exact[3], time(10));
      assertArrayEquals(exact, position(tracker, ID));
    } finally {
      tracker.release();
    }
  }

  @Test
  void idsAreComparedAsWholeStrings() {
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      String unicode = "cible-\u00e9-\u20ac-\ud83d\ude00-\u0000-end";
      float[] box = truth(0);
      register(tracker, unicode, box, frame(0));
      assertArrayEquals(box, position(tracker, new String(unicode.toCharArray())));
      assertTrue(tracker.isObjectVisible(unicode));
      String[] others = {
        "cible-\u00e9", unicode + "x", "", "CIBLE-\u00e9-\u20ac-\ud83d\ude00-\u0000-end"
      };
      for (String other : others) {
        assertArrayEquals(sentinelBox(), position(tracker, other), "id " + other);
        assertFalse(tracker.isObjectVisible(other), "id " + other);
      }
    } finally {
      tracker.release();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Features.

  @Test
  void featuresAppearWithTheSecondFrame() {
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      register(tracker, ID, truth(0), frame(0));
      for (int i = 0; i < 2; ++i) {
        String when = i == 0 ? "before any frame" : "after one frame";
        float[] all = tracker.getFeaturesNative(false);
        byte[] packed = tracker.getFeaturesPacked(1f);
        assertNotNull(all, when);
        assertNotNull(packed, when);
        assertEquals(0, all.length, when);
        assertEquals(0, packed.length, when);
        tracker.nextFrameNative(frame(i), time(i), null);
      }
      // The loop fed the second frame: the first frame step has its features now.
      float[] all = tracker.getFeaturesNative(false);
      float[] found = tracker.getFeaturesNative(true);
      assertEquals(0, all.length % 7, "7 floats per feature");
      assertEquals(0, found.length % 7, "7 floats per feature");
      assertTrue(all.length / 7 > 0 && all.length / 7 <= 76, "feature count " + all.length / 7);

      int flagged = 0;
      int f = 0;
      for (int i = 0; i < all.length; i += 7) {
        float flag = all[i + 2];
        assertTrue(flag == 1f || flag == -1f, "found flag of feature " + i / 7 + ": " + flag);
        assertTrue(all[i] >= 0 && all[i] < W && all[i + 1] >= 0 && all[i + 1] < H,
            "feature " + i / 7 + " lies in the frame");
        float type = all[i + 6];
        assertTrue(type == 0f || type == 1f || type == 2f, "type of feature " + i / 7);
        if (flag == 1f) {
          // The found-only list holds exactly the flagged features, in order.
          assertArrayEquals(Arrays.copyOfRange(all, i, i + 7), Arrays.copyOfRange(found, f, f + 7),
              "found feature " + flagged);
          f += 7;
          ++flagged;
        }
      }
      assertEquals(found.length, f, "found-only list length");
      assertTrue(flagged > 0, "some features were followed");

      // Packed: 8 bytes per found feature, 16-bit values low byte first, in 1/32 pixel.
      for (float scale : new float[] {1f, 0.5f, 1.5f, -1f}) {
        byte[] packed = tracker.getFeaturesPacked(scale);
        assertEquals(8 * flagged, packed.length, "scale " + scale);
        for (int k = 0; k < flagged; ++k) {
          float[] coords = {
            found[7 * k], found[7 * k + 1], found[7 * k + 3], found[7 * k + 4]
          };
          for (int c = 0; c < 4; ++c) {
            int at = 8 * k + 2 * c;
            int value = (packed[at] & 0xFF) | (packed[at + 1] & 0xFF) << 8;
            float v = scale * coords[c] * 32;
            long rounded = (long) (v > 0 ? v + 0.5f : v - 0.5f);
            int expected = rounded < 0 ? 0 : (int) (rounded & 0xFFFF);
            assertTrue(Math.abs(value - expected) <= 1,
                "scale " + scale + ", feature " + k + ", value " + c + ": " + value + " vs "
                    + expected);
          }
        }
      }
    } finally {
      tracker.release();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Independence.

  @Test
  void twoTrackersAreIndependent() {
    ObjectTracker a = new ObjectTracker(W, H);
    ObjectTracker b = new ObjectTracker(W, H);
    try {
      register(a, ID, truth(0), frame(0));
      float[] still = {200, 150, 260, 210};
      register(b, "other", still, background);
      for (int i = 0; i < 10; ++i) {
        a.nextFrameNative(frame(i), time(i), null);
        b.nextFrameNative(background, 7 + i, null);
      }
      assertFollows("a follows its target", truth(9), position(a, ID));
      float[] bBox = position(b, "other");
      assertFollows("b's target stands still", still, bBox);
      assertArrayEquals(sentinelBox(), position(a, "other"), "a does not know b's target");
      assertArrayEquals(sentinelBox(), position(b, ID), "b does not know a's target");

      // b's box of frame 0 is carried through b's own still frames, not a's moving ones.
      float[] t = truth(0);
      float[] out = sentinelBox();
      b.getCurrentPositionNative(7, t[0], t[1], t[2], t[3], out);
      assertFollows("b carries boxes through its own frames", t, out);

      b.forgetNative(ID);
      b.release();
      a.nextFrameNative(frame(10), time(10), null);
      assertFollows("a after b was released", truth(10), position(a, ID));
    } finally {
      a.release();
      b.release();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Bad input.

  @Test
  void badFramesAreIgnored() {
    ObjectTracker tracker = new ObjectTracker(W, H);
    try {
      register(tracker, ID, truth(0), frame(0));
      tracker.nextFrameNative(frame(0), time(0), null);
      byte[][] bad = {null, new byte[0], Arrays.copyOf(frame(1), W * H - 1), new byte[W]};
      for (byte[] frame : bad) {
        tracker.nextFrameNative(frame, time(1), new float[] {1, 0, 0, 0, 1, 0});
        register(tracker, "bad", truth(1), frame);
      }
      assertEquals(0, tracker.getFeaturesNative(false).length, "no second frame was processed");
      assertArrayEquals(sentinelBox(), position(tracker, "bad"), "no target from a bad frame");

      // A longer frame (a whole NV21 buffer) is fine: its first W x H bytes are the plane.
      byte[] nv21 = Arrays.copyOf(frame(1), W * H * 3 / 2);
      tracker.nextFrameNative(nv21, time(1), null);
      assertFollows("after a good frame", truth(1), position(tracker, ID));
      assertTrue(tracker.getFeaturesNative(false).length > 0);
    } finally {
      tracker.release();
    }
  }

  @Test
  void badArgumentsWriteNothing() {
    ObjectTracker tracker = trackedUpTo(3);
    try {
      float[] before = position(tracker, ID);
      float nan = Float.NaN;
      float inf = Float.POSITIVE_INFINITY;

      // Null and short output arrays.
      float[] shortOut = {SENTINEL, SENTINEL, SENTINEL};
      tracker.getTrackedPositionNative(ID, null);
      tracker.getTrackedPositionNative(ID, shortOut);
      tracker.getCurrentPositionNative(time(3), 1, 2, 3, 4, null);
      tracker.getCurrentPositionNative(time(3), 1, 2, 3, 4, shortOut);
      tracker.getTrackedPositionNative(ID, new float[0]);
      assertArrayEquals(new float[] {SENTINEL, SENTINEL, SENTINEL}, shortOut);

      // Null and unregistered ids.
      String[] ids = {null, "unknown", "targe", "target "};
      for (String id : ids) {
        assertArrayEquals(sentinelBox(), position(tracker, id), "id " + id);
        assertEquals(0f, tracker.getCurrentCorrelation(id), "id " + id);
        assertFalse(tracker.isObjectVisible(id), "id " + id);
        tracker.setPreviousPositionNative(id, 1, 2, 3, 4, time(3));
        tracker.forgetNative(id);
        assertArrayEquals(sentinelBox(), position(tracker, id), "id " + id + " was not created");
      }
      register(tracker, null, truth(3), frame(3));

      // Boxes with coordinates that are no numbers.
      float[][] boxes = {
        {nan, 0, 10, 10}, {0, nan, 10, 10}, {0, 0, inf, 10}, {0, 0, 10, -inf},
        {0, 0, 1e30f, 10}, {-65537, 0, 10, 10}, {0, 65537, 10, 10},
        {3e38f, 3e38f, 3.1e38f, 3.1e38f},
      };
      for (float[] box : boxes) {
        String name = "box " + Arrays.toString(box);
        register(tracker, "nan", box, frame(3));
        assertArrayEquals(sentinelBox(), position(tracker, "nan"), name);
        tracker.setPreviousPositionNative(ID, box[0], box[1], box[2], box[3], time(3));
        float[] out = sentinelBox();
        tracker.getCurrentPositionNative(time(2), box[0], box[1], box[2], box[3], out);
        assertArrayEquals(sentinelBox(), out, name);
      }

      // Boxes may reach beyond the frame, up to the coordinate limit.
      float[][] outside = {
        {-100, -100, 400, 300}, {-65536, 0, -65530, 10}, {65530, 65530, 65536, 65536}
      };
      for (int i = 0; i < outside.length; ++i) {
        String name = "outside" + i;
        register(tracker, name, outside[i], frame(3));
        assertArrayEquals(outside[i], position(tracker, name), Arrays.toString(outside[i]));
        tracker.forgetNative(name);
      }

      // The real target went through all of that untouched.
      assertArrayEquals(before, position(tracker, ID));
      assertTrue(tracker.isObjectVisible(ID));
      tracker.drawNative(0, 0, true);
      tracker.drawNative(-1, 12345, false);
    } finally {
      tracker.release();
    }
  }

  /** Every method on an object without a usable tracker: no effect, no output, no crash. */
  static void assertNeutral(String name, ObjectTracker tracker) {
    tracker.setRobust(true);
    assertFalse(tracker.isRobust(), name + ": robust mode without a tracker");
    tracker.nextFrameNative(frame(0), time(0), null);
    register(tracker, ID, truth(0), frame(0));
    tracker.nextFrameNative(frame(1), time(1), new float[] {1, 0, 0, 0, 1, 0});
    tracker.setPreviousPositionNative(ID, 1, 2, 3, 4, time(1));
    assertArrayEquals(sentinelBox(), position(tracker, ID), name + ": tracked position");
    float[] out = sentinelBox();
    tracker.getCurrentPositionNative(time(1), 1, 2, 3, 4, out);
    assertArrayEquals(sentinelBox(), out, name + ": current position");
    assertEquals(0f, tracker.getCurrentCorrelation(ID), name);
    assertFalse(tracker.isObjectVisible(ID), name);
    float[] features = tracker.getFeaturesNative(false);
    assertNotNull(features, name);
    assertEquals(0, features.length, name);
    byte[] packed = tracker.getFeaturesPacked(1f);
    assertNotNull(packed, name);
    assertEquals(0, packed.length, name);
    tracker.drawNative(1, 2, true);
    tracker.forgetNative(ID);
  }

  @Test
  void releaseIsFinalAndSafeToRepeat() throws Exception {
    ObjectTracker tracker = trackedUpTo(2);
    assertTrue(tracker.hasNativeTracker());
    tracker.release();
    assertEquals(0, handle(tracker));
    tracker.release();
    tracker.releaseMemoryNative();
    assertEquals(0, handle(tracker));
    assertNeutral("released", tracker);
  }

  @Test
  void closeUnderTryWithResourcesReleasesAndIsSafeTwiceAndAfterRelease() throws Exception {
    ObjectTracker closed;
    int held;
    try (ObjectTracker tracker = trackedUpTo(2)) {
      closed = tracker;
      held = handle(tracker);
      assertNotEquals(0, held);
      assertFollows("inside the try", truth(2), position(tracker, ID));
    }
    assertFalse(closed.hasNativeTracker(), "closed at the end of the try");
    try (ObjectTracker live = trackedUpTo(1)) {
      float[] liveBox = position(live, ID);
      closed.close();
      assertEquals(0, handle(closed));
      assertNeutral("closed twice", closed);
      setHandle(closed, held);
      closed.close();
      assertEquals(0, handle(closed), "closing a stale handle only clears it");
      assertArrayEquals(liveBox, position(live, ID), "another tracker is not touched");
    }

    ObjectTracker released = trackedUpTo(1);
    released.release();
    released.close();
    released.close();
    assertNeutral("closed after release", released);
  }

  @Test
  void staleHandleIsRejected() throws Exception {
    ObjectTracker old = trackedUpTo(2);
    int stale = handle(old);
    assertNotEquals(0, stale);
    old.release();

    // A new tracker may well take the old one's memory; it must still be out of the stale
    // handle's reach.
    ObjectTracker live = new ObjectTracker(W, H);
    try {
      float[] liveBox = {5, 6, 70, 80};
      register(live, "live", liveBox, frame(0));
      live.nextFrameNative(frame(0), time(0), null);
      assertNotEquals(stale, handle(live), "handles are not reused");

      setHandle(old, stale);
      assertNeutral("stale handle", old);
      old.release();
      assertEquals(0, handle(old), "releasing a stale handle only clears it");

      assertArrayEquals(liveBox, position(live, "live"), "the live tracker was not touched");
      assertArrayEquals(sentinelBox(), position(live, ID));
      assertEquals(0, live.getFeaturesNative(false).length, "the live tracker saw one frame");
    } finally {
      live.release();
    }
  }

  @Test
  void madeUpHandlesAreRejected() throws Exception {
    int[] values = {12345, -1, Integer.MIN_VALUE, Integer.MAX_VALUE};
    ObjectTracker tracker = new ObjectTracker(W, H);
    int own = handle(tracker);
    try {
      for (int value : values) {
        setHandle(tracker, value);
        assertNeutral("handle " + value, tracker);
      }
    } finally {
      setHandle(tracker, own);
      tracker.release();
    }
  }

  @Test
  void initReplacesAnEarlierTracker() throws Exception {
    ObjectTracker tracker = trackedUpTo(2);
    try {
      int first = handle(tracker);
      tracker.initNative(W, H);
      int second = handle(tracker);
      assertNotEquals(0, second);
      assertNotEquals(first, second);
      assertArrayEquals(sentinelBox(), position(tracker, ID), "the new tracker starts empty");
      assertEquals(0, tracker.getFeaturesNative(false).length);

      // The first tracker was released: its handle is stale now.
      setHandle(tracker, first);
      assertNeutral("replaced tracker's handle", tracker);
      setHandle(tracker, second);
    } finally {
      tracker.release();
    }
  }

  @Test
  void smallestAndNarrowFramesAreTracked() throws Exception {
    int[][] sizes = {{16, 16}, {16, 240}, {320, 16}, {16384, 16}};
    for (int[] size : sizes) {
      String name = size[0] + " x " + size[1];
      int w = size[0];
      int h = size[1];
      ObjectTracker tracker = new ObjectTracker(w, h);
      try {
        assertNotEquals(0, handle(tracker), name);
        Random random = new Random(w * 31 + h);
        byte[] first = new byte[w * h];
        random.nextBytes(first);
        float[] box = {2, 2, w - 2, h - 2};
        register(tracker, ID, box, first);
        for (int i = 0; i < 4; ++i) {
          byte[] f = new byte[w * h];
          random.nextBytes(f);
          tracker.nextFrameNative(i == 0 ? first : f, time(i), null);
        }
        float[] out = position(tracker, ID);
        assertFalse(Arrays.equals(sentinelBox(), out), name);
        assertEquals(0, tracker.getFeaturesNative(false).length % 7, name);
      } finally {
        tracker.release();
      }
    }
  }

  @Test
  void badSizesLeaveNoTracker() throws Exception {
    int[][] sizes = {
      {0, H}, {W, 0}, {-W, H}, {W, -1}, {-W, -H},
      {1, 1}, {15, H}, {W, 15},  // the smallest pyramid level would be under 2 pixels
      {16385, 16}, {16, 16385},
      {16384, 8192},  // 2^27 pixels
      {65536, 65536},  // 32-bit product 0
      {46341, 46341},  // 32-bit product negative
      {65537, 65536},  // 32-bit product 65536
      {Integer.MAX_VALUE, Integer.MAX_VALUE},
      {Integer.MIN_VALUE, 2},
      {100_000, 1},
      {1, 100_000},
    };
    for (int[] size : sizes) {
      String name = size[0] + " x " + size[1];
      ObjectTracker tracker = new ObjectTracker(size[0], size[1]);
      assertEquals(0, handle(tracker), name);
      assertNeutral(name, tracker);
      tracker.release();

      // Also when the object held a tracker before.
      ObjectTracker held = new ObjectTracker(W, H);
      int earlier = handle(held);
      held.initNative(size[0], size[1]);
      assertEquals(0, handle(held), name + " after a good size");
      setHandle(held, earlier);
      assertNeutral(name + ", the earlier tracker was released", held);
      held.release();
    }
  }
}
