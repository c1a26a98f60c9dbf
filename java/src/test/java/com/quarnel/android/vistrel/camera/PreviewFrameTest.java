package com.quarnel.android.vistrel.camera;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Random;
import java.util.Set;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * Drives the four PreviewFrame conversions through the JVM and compares them with the plain
 * per-pixel loops below, written from the formulas.
 */
class PreviewFrameTest {
  private static final int[] ROTATIONS = {0, 90, 180, 270, 45, -90, 360, Integer.MIN_VALUE};

  /** Frame sizes: tiny, partial tiles and strips, rows and pair counts that are odd, VGA. */
  private static final int[][] SIZES = {{2, 2}, {34, 18}, {130, 34}, {258, 6}, {640, 480}};

  // ---------------------------------------------------------------------------------------------
  // Reference forms: the obvious loops over the formulas.

  private static int channel(int value) {
    return value < 0 ? 0 : Math.min(value, 262143) >> 10;
  }

  static int[] referenceArgb(byte[] yuv, int w, int h, int rotation) {
    int[] argb = new int[w * h];
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int luma = yuv[y * w + x] & 0xFF;
        int pair = w * (h + y / 2) + (x & ~1);
        int v = (yuv[pair] & 0xFF) - 128;
        int u = (yuv[pair + 1] & 0xFF) - 128;
        int c = luma <= 16 ? 0 : 1192 * (luma - 16);
        int r = channel(c + 1634 * v);
        int g = channel(c - 833 * v - 400 * u);
        int b = channel(c + 2066 * u);
        int pixel = 0xFF000000 | r << 16 | g << 8 | b;
        int index;
        switch (rotation) {
          case 90:
            index = (w - 1 - x) * h + y;
            break;
          case 180:
            index = w * h - 1 - (y * w + x);
            break;
          case 270:
            index = x * h + (h - 1 - y);
            break;
          default:
            index = y * w + x;
            break;
        }
        argb[index] = pixel;
      }
    }
    return argb;
  }

  static byte[] referenceYuv(int[] argb, int w, int h) {
    byte[] yuv = new byte[w * h * 3 / 2];
    for (int r = 0; r < h / 2; ++r) {
      for (int k = 0; k < w / 2; ++k) {
        int sumR = 0;
        int sumG = 0;
        int sumB = 0;
        int[][] block = {
            {2 * k, 2 * r}, {2 * k + 1, 2 * r}, {2 * k, 2 * r + 1}, {2 * k + 1, 2 * r + 1}};
        for (int[] p : block) {
          int pixel = argb[p[1] * w + p[0]];
          int red = (pixel >> 16) & 0xFF;
          int green = (pixel >> 8) & 0xFF;
          int blue = pixel & 0xFF;
          yuv[p[1] * w + p[0]] = (byte) (((263 * red + 516 * green + 100 * blue) >> 10) + 16);
          sumR += red;
          sumG += green;
          sumB += blue;
        }
        int pair = w * h + r * w + 2 * k;
        yuv[pair] = (byte) (128 + ((450 * sumR - 377 * sumG - 73 * sumB) >> 12));
        yuv[pair + 1] = (byte) (128 + ((-152 * sumR - 298 * sumG + 449 * sumB) >> 12));
      }
    }
    return yuv;
  }

  /** w and h are the destination's; the source is 2w x 2h. */
  static byte[] referenceHalf(byte[] source, int w, int h) {
    byte[] destination = new byte[w * h * 3 / 2];
    int sw = 2 * w;
    int sourceChroma = 4 * w * h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int sum = (source[2 * y * sw + 2 * x] & 0xFF) + (source[2 * y * sw + 2 * x + 1] & 0xFF)
            + (source[(2 * y + 1) * sw + 2 * x] & 0xFF)
            + (source[(2 * y + 1) * sw + 2 * x + 1] & 0xFF);
        destination[y * w + x] = (byte) (sum >> 2);
        if (x % 2 == 0 && y % 2 == 0) {
          for (int k = 0; k < 2; ++k) {
            int row0 = sourceChroma + y * sw;
            int row1 = sourceChroma + (y + 1) * sw;
            int chroma = (source[row0 + 2 * x + k] & 0xFF) + (source[row0 + 2 * x + 2 + k] & 0xFF)
                + (source[row1 + 2 * x + k] & 0xFF) + (source[row1 + 2 * x + 2 + k] & 0xFF);
            destination[w * h + (y / 2) * w + x + k] = (byte) (chroma >> 2);
          }
        }
      }
    }
    return destination;
  }

  // ---------------------------------------------------------------------------------------------
  // Frames.

  static byte[] randomBytes(Random random, int n) {
    byte[] bytes = new byte[n];
    random.nextBytes(bytes);
    return bytes;
  }

  static int[] randomInts(Random random, int n) {
    int[] ints = new int[n];
    for (int i = 0; i < n; ++i) ints[i] = random.nextInt();
    return ints;
  }

  static int nv21Size(int w, int h) {
    return w * h * 3 / 2;
  }

  /** A frame of one luminance value and one chroma pair everywhere. */
  static byte[] flatFrame(int w, int h, int luma, int v, int u) {
    byte[] yuv = new byte[nv21Size(w, h)];
    Arrays.fill(yuv, 0, w * h, (byte) luma);
    for (int i = w * h; i < yuv.length; i += 2) {
      yuv[i] = (byte) v;
      yuv[i + 1] = (byte) u;
    }
    return yuv;
  }

  static byte[] sentinelBytes(int n) {
    byte[] bytes = new byte[n];
    for (int i = 0; i < n; ++i) bytes[i] = (byte) (0xA5 ^ (i * 7));
    return bytes;
  }

  static int[] sentinelInts(int n) {
    int[] ints = new int[n];
    for (int i = 0; i < n; ++i) ints[i] = 0x5A00C3E1 ^ (i * 0x01010101);
    return ints;
  }

  static int[] toArgb(byte[] yuv, int w, int h, int rotation) {
    int[] argb = sentinelInts(w * h);
    PreviewFrame.convertYuvToRotatedARGB8888(yuv, argb, w, h, rotation);
    return argb;
  }

  static byte[] toYuv(int[] argb, int w, int h) {
    byte[] yuv = sentinelBytes(nv21Size(w, h));
    PreviewFrame.convertARGB8888ToYuv(argb, yuv, w, h);
    return yuv;
  }

  static byte[] half(byte[] source, int w, int h) {
    byte[] destination = sentinelBytes(nv21Size(w, h));
    PreviewFrame.downsampleYuvFrameByHalf(source, destination, w, h);
    return destination;
  }

  // ---------------------------------------------------------------------------------------------
  // Worked pixels.

  @Test
  void singleColoursToArgb() {
    final class Case {
      final String name;
      final int luma;
      final int v;
      final int u;
      final int argb;

      Case(String name, int luma, int v, int u, int argb) {
        this.name = name;
        this.luma = luma;
        this.v = v;
        this.u = u;
        this.argb = argb;
      }
    }
    Case[] cases = {
        // c = 0 at the foot of the video range.
        new Case("black at Y 16", 16, 128, 128, 0xFF000000),
        // 1192 * 219 = 261048, >> 10 = 254.
        new Case("white at Y 235", 235, 128, 128, 0xFFFEFEFE),
        // r = 1192 * 239 + 1634 * 127 = 492406, clamped to 262143: 255;
        // g = 284888 - 833 * 127 = 179097: 174; b = 284888, clamped: 255.
        new Case("Y 255, V 255 clamps red and blue", 255, 255, 128, 0xFFFFAEFF),
        // c = 0 (not 1192 * -16) below 16: r = 1634 * 127 = 207518: 202; g < 0: 0.
        new Case("Y 0 counts as 16", 0, 255, 128, 0xFFCA0000),
        // r = -1634 * 128 < 0: 0; g = 833 * 128 = 106624: 104; b = 0.
        new Case("negative red clamps to 0", 16, 0, 128, 0xFF006800),
        // c = 1192 * 112 = 133504; b = c + 2066 * 127 = 395886, clamped: 255;
        // g = c - 400 * 127 = 82704: 80; r = 133504: 130.
        new Case("blue clamps", 128, 128, 255, 0xFF8250FF),
    };
    for (Case c : cases) {
      byte[] yuv = flatFrame(2, 2, c.luma, c.v, c.u);
      for (int rotation : ROTATIONS) {
        int[] argb = toArgb(yuv, 2, 2, rotation);
        int[] expected = {c.argb, c.argb, c.argb, c.argb};
        assertArrayEquals(expected, argb,
            c.name + ", rotation " + rotation + ": " + Integer.toHexString(argb[0]));
      }
    }
  }

  @Test
  void rotationsOfAFourByTwoFrame() {
    // Distinct grey levels, so that every pixel can be traced to its source.
    byte[] yuv = flatFrame(4, 2, 0, 128, 128);
    for (int i = 0; i < 8; ++i) yuv[i] = (byte) (30 + 25 * i);
    int[] plain = toArgb(yuv, 4, 2, 0);
    Set<Integer> distinct = new HashSet<>();
    for (int p : plain) distinct.add(p);
    assertEquals(8, distinct.size(), "grey levels of the unrotated frame must differ");

    // Source pixel index (y * 4 + x) of each destination pixel, row by row.
    final class Case {
      final int rotation;
      final int[] sources;

      Case(int rotation, int... sources) {
        this.rotation = rotation;
        this.sources = sources;
      }
    }
    Case[] cases = {
        // Two wide, four high; the top-left pixel is the source's top-right one.
        new Case(90, 3, 7, 2, 6, 1, 5, 0, 4),
        // The top-left pixel is the source's bottom-left one.
        new Case(270, 4, 0, 5, 1, 6, 2, 7, 3),
        new Case(180, 7, 6, 5, 4, 3, 2, 1, 0),
        new Case(45, 0, 1, 2, 3, 4, 5, 6, 7),
        new Case(-90, 0, 1, 2, 3, 4, 5, 6, 7),
        new Case(360, 0, 1, 2, 3, 4, 5, 6, 7),
    };
    for (Case c : cases) {
      int[] turned = toArgb(yuv, 4, 2, c.rotation);
      int[] expected = new int[8];
      for (int i = 0; i < 8; ++i) expected[i] = plain[c.sources[i]];
      assertArrayEquals(expected, turned, "rotation " + c.rotation);
    }
  }

  @Test
  void singleColoursToYuv() {
    final class Case {
      final String name;
      final int argb;
      final int luma;
      final int v;
      final int u;

      Case(String name, int argb, int luma, int v, int u) {
        this.name = name;
        this.argb = argb;
        this.luma = luma;
        this.v = v;
        this.u = u;
      }
    }
    Case[] cases = {
        // (879 * 255) >> 10 = 218, + 16; the V weights sum to 0, the U weights
        // to -1, and -1020 >> 12 is -1.
        new Case("white", 0xFFFFFFFF, 234, 128, 127),
        new Case("white without alpha", 0x00FFFFFF, 234, 128, 127),
        new Case("black", 0xFF000000, 16, 128, 128),
        // Y = (263 * 255 >> 10) + 16 = 81; V = 128 + (459000 >> 12) = 240;
        // U = 128 + (-155040 >> 12) = 128 - 38 = 90 (rounded down).
        new Case("red", 0xFFFF0000, 81, 240, 90),
        // Y = (100 * 255 >> 10) + 16 = 40; V = 128 + (-74460 >> 12) = 109;
        // U = 128 + (457980 >> 12) = 239.
        new Case("blue", 0x800000FF, 40, 109, 239),
    };
    for (Case c : cases) {
      int[] argb = new int[4 * 2];
      Arrays.fill(argb, c.argb);
      byte[] yuv = toYuv(argb, 4, 2);
      byte[] expected = new byte[12];
      Arrays.fill(expected, 0, 8, (byte) c.luma);
      expected[8] = expected[10] = (byte) c.v;
      expected[9] = expected[11] = (byte) c.u;
      assertArrayEquals(expected, yuv, c.name);
    }
  }

  @Test
  void downsampleOfAFourByFourFrame() {
    byte[] source = new byte[nv21Size(4, 4)];
    int[] luma = {0, 1, 50, 60, 2, 3, 70, 81, 9, 9, 200, 201, 9, 10, 202, 255};
    for (int i = 0; i < 16; ++i) source[i] = (byte) luma[i];
    byte[] chroma = {10, 20, 11, 21, 12, 22, 13, 23};
    System.arraycopy(chroma, 0, source, 16, 8);
    byte[] destination = half(source, 2, 2);
    byte[] expected = {
        1, // (0 + 1 + 2 + 3) >> 2
        65, // (50 + 60 + 70 + 81) >> 2 = 261 >> 2
        9, // 37 >> 2
        (byte) 214, // (200 + 201 + 202 + 255) >> 2 = 858 >> 2
        11, // V: (10 + 11 + 12 + 13) >> 2
        21, // U: (20 + 21 + 22 + 23) >> 2
    };
    assertArrayEquals(expected, destination);
  }

  // The same array as source and destination: its first frame's bytes
  // become the halved frame, as from a separate copy.
  @Test
  void downsampleIntoItsOwnArray() {
    int w = 6;
    int h = 4;
    byte[] source = new byte[nv21Size(2 * w, 2 * h)];
    new Random(5).nextBytes(source);
    byte[] expected = half(source.clone(), w, h);
    PreviewFrame.downsampleYuvFrameByHalf(source, source, w, h);
    assertArrayEquals(expected, Arrays.copyOf(source, nv21Size(w, h)));
  }

  @Test
  void isEmptyLooksAtTheWholeLuminancePlaneOnly() {
    int w = 6;
    int h = 4;
    byte[] frame = flatFrame(w, h, 0, 128, 77);
    assertTrue(PreviewFrame.isEmpty(frame, w, h), "zero luma, non-zero chroma");
    assertTrue(PreviewFrame.isEmpty(new byte[9], 3, 3), "odd sizes need no chroma");
    assertTrue(PreviewFrame.isEmpty(new byte[w * h], w, h), "the plane alone");
    for (int at : new int[] {0, 1, w * h / 2, w * h - 1}) {
      byte[] lit = frame.clone();
      lit[at] = 1;
      assertFalse(PreviewFrame.isEmpty(lit, w, h), "non-zero luma at " + at);
      lit[at] = (byte) 0x80;
      assertFalse(PreviewFrame.isEmpty(lit, w, h), "luma 0x80 at " + at);
    }
    // A byte just past the plane belongs to the chroma plane.
    byte[] wide = new byte[w * h + 1];
    wide[w * h] = 5;
    assertTrue(PreviewFrame.isEmpty(wide, w, h), "a byte beyond the plane");
  }

  // ---------------------------------------------------------------------------------------------
  // Whole frames against the reference forms.

  @Test
  void randomFramesToArgbMatchTheReference() {
    Random random = new Random(601);
    for (int[] size : SIZES) {
      int w = size[0];
      int h = size[1];
      byte[] yuv = randomBytes(random, nv21Size(w, h));
      byte[] yuvBefore = yuv.clone();
      for (int rotation : ROTATIONS) {
        String name = w + "x" + h + " rotated " + rotation;
        assertArrayEquals(referenceArgb(yuv, w, h, rotation), toArgb(yuv, w, h, rotation), name);
        assertArrayEquals(yuvBefore, yuv, name + ": the source must not change");
      }
    }
  }

  @Test
  void randomImagesToYuvMatchTheReference() {
    Random random = new Random(602);
    for (int[] size : SIZES) {
      int w = size[0];
      int h = size[1];
      int[] argb = randomInts(random, w * h);
      int[] argbBefore = argb.clone();
      String name = w + "x" + h;
      assertArrayEquals(referenceYuv(argb, w, h), toYuv(argb, w, h), name);
      assertArrayEquals(argbBefore, argb, name + ": the source must not change");
    }
  }

  @Test
  void randomFramesHalvedMatchTheReference() {
    Random random = new Random(603);
    for (int[] size : SIZES) {
      int w = size[0];
      int h = size[1];
      byte[] source = randomBytes(random, nv21Size(2 * w, 2 * h));
      byte[] sourceBefore = source.clone();
      String name = "destination " + w + "x" + h;
      assertArrayEquals(referenceHalf(source, w, h), half(source, w, h), name);
      assertArrayEquals(sourceBefore, source, name + ": the source must not change");
    }
  }

  @Test
  void colourSurvivesARoundTrip() {
    // Smooth colours at video range: NV21 and back stays within a few steps.
    int w = 64;
    int h = 32;
    int[] argb = new int[w * h];
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        argb[y * w + x] = 0xFF000000 | (40 + 2 * x) << 16 | (60 + 4 * y) << 8 | (200 - x - y);
      }
    }
    int[] back = toArgb(toYuv(argb, w, h), w, h, 0);
    for (int i = 0; i < argb.length; ++i) {
      for (int shift = 0; shift <= 16; shift += 8) {
        int a = (argb[i] >> shift) & 0xFF;
        int b = (back[i] >> shift) & 0xFF;
        assertTrue(
            Math.abs(a - b) <= 6, "pixel " + i + " channel " + shift + ": " + a + " vs " + b);
      }
    }
  }

  @Test
  void longerArraysUseOnlyTheirLeadingPart() {
    Random random = new Random(604);
    int w = 34;
    int h = 18;
    int extra = 37;
    byte[] yuv = Arrays.copyOf(randomBytes(random, nv21Size(w, h)), nv21Size(w, h) + extra);
    int[] argb = sentinelInts(w * h + extra);
    PreviewFrame.convertYuvToRotatedARGB8888(yuv, argb, w, h, 90);
    assertArrayEquals(
        referenceArgb(yuv, w, h, 90), Arrays.copyOf(argb, w * h), "converted part of the image");
    assertArrayEquals(Arrays.copyOfRange(sentinelInts(w * h + extra), w * h, w * h + extra),
        Arrays.copyOfRange(argb, w * h, argb.length), "pixels beyond the image");

    int[] pixels = Arrays.copyOf(randomInts(random, w * h), w * h + extra);
    byte[] frame = sentinelBytes(nv21Size(w, h) + extra);
    PreviewFrame.convertARGB8888ToYuv(pixels, frame, w, h);
    assertArrayEquals(referenceYuv(pixels, w, h), Arrays.copyOf(frame, nv21Size(w, h)), "frame");
    assertArrayEquals(Arrays.copyOfRange(sentinelBytes(frame.length), nv21Size(w, h), frame.length),
        Arrays.copyOfRange(frame, nv21Size(w, h), frame.length), "bytes beyond the frame");

    byte[] source =
        Arrays.copyOf(randomBytes(random, nv21Size(2 * w, 2 * h)), nv21Size(2 * w, 2 * h) + extra);
    byte[] halved = sentinelBytes(nv21Size(w, h) + extra);
    PreviewFrame.downsampleYuvFrameByHalf(source, halved, w, h);
    assertArrayEquals(
        referenceHalf(source, w, h), Arrays.copyOf(halved, nv21Size(w, h)), "halved frame");
    assertArrayEquals(
        Arrays.copyOfRange(sentinelBytes(halved.length), nv21Size(w, h), halved.length),
        Arrays.copyOfRange(halved, nv21Size(w, h), halved.length), "bytes beyond the halved frame");
  }

  // ---------------------------------------------------------------------------------------------
  // Bad input: no call may write its output or crash.

  /** A call that must be refused, with the output array it must leave as it was. */
  private static final class BadCall {
    final String name;
    final Object output;
    final Object before;
    final Runnable call;

    BadCall(String name, Object output, Runnable call) {
      this.name = name;
      this.output = output;
      this.before = copy(output);
      this.call = call;
    }

    private static Object copy(Object array) {
      if (array instanceof byte[])
        return ((byte[]) array).clone();
      if (array instanceof int[])
        return ((int[]) array).clone();
      return null;
    }
  }

  private static BadCall argbCall(String name, byte[] yuv, int[] argb, int w, int h) {
    return new BadCall("to ARGB, " + name, argb, () -> {
      for (int rotation : ROTATIONS) {
        PreviewFrame.convertYuvToRotatedARGB8888(yuv, argb, w, h, rotation);
      }
    });
  }

  private static BadCall yuvCall(String name, int[] argb, byte[] yuv, int w, int h) {
    return new BadCall(
        "to YUV, " + name, yuv, () -> PreviewFrame.convertARGB8888ToYuv(argb, yuv, w, h));
  }

  private static BadCall halfCall(String name, byte[] source, byte[] destination, int w, int h) {
    return new BadCall("half, " + name, destination,
        () -> PreviewFrame.downsampleYuvFrameByHalf(source, destination, w, h));
  }

  /** Sizes that no frame can have, each with arrays large enough for a 6 x 4 frame. */
  private static final int[][] BAD_SIZES = {
      {0, 4}, {6, 0}, {0, 0}, {-6, 4}, {6, -4}, {-6, -4}, {5, 4}, {6, 3}, {5, 3}, {1, 1},
      {65536, 65536}, // the int product wraps to 0
      {46342, 46342}, // the int product wraps negative
      {65538, 65536}, // the int product wraps to a small even size
      {4, 1073741830}, // the int product wraps to 24, the pixels of 6 x 4
      {Integer.MAX_VALUE - 1, 2}, {2, Integer.MAX_VALUE - 1},
      {Integer.MIN_VALUE, Integer.MIN_VALUE},
      {1 << 30, 1 << 30}, // twice this wraps in the halving source size
  };

  static List<BadCall> badCalls() {
    Random random = new Random(605);
    int w = 6;
    int h = 4;
    byte[] yuv = randomBytes(random, nv21Size(w, h));
    int[] argb = randomInts(random, w * h);
    byte[] big = randomBytes(random, nv21Size(2 * w, 2 * h));
    List<BadCall> calls = new ArrayList<>();

    calls.add(argbCall("null frame", null, sentinelInts(w * h), w, h));
    calls.add(argbCall("null image", yuv, null, w, h));
    calls.add(argbCall(
        "frame one byte short", Arrays.copyOf(yuv, yuv.length - 1), sentinelInts(w * h), w, h));
    calls.add(
        argbCall("frame without chroma", Arrays.copyOf(yuv, w * h), sentinelInts(w * h), w, h));
    calls.add(argbCall("empty frame", new byte[0], sentinelInts(w * h), w, h));
    calls.add(argbCall("image one pixel short", yuv, sentinelInts(w * h - 1), w, h));
    calls.add(argbCall("empty image", yuv, new int[0], w, h));

    calls.add(yuvCall("null image", null, sentinelBytes(yuv.length), w, h));
    calls.add(yuvCall("null frame", argb, null, w, h));
    calls.add(yuvCall(
        "image one pixel short", Arrays.copyOf(argb, w * h - 1), sentinelBytes(yuv.length), w, h));
    calls.add(yuvCall("frame one byte short", argb, sentinelBytes(yuv.length - 1), w, h));
    calls.add(yuvCall("frame without chroma", argb, sentinelBytes(w * h), w, h));

    calls.add(halfCall("null source", null, sentinelBytes(yuv.length), w, h));
    calls.add(halfCall("null destination", big, null, w, h));
    calls.add(halfCall("source one byte short", Arrays.copyOf(big, big.length - 1),
        sentinelBytes(yuv.length), w, h));
    calls.add(halfCall("source of the destination's size", Arrays.copyOf(big, yuv.length),
        sentinelBytes(yuv.length), w, h));
    calls.add(halfCall("destination one byte short", big, sentinelBytes(yuv.length - 1), w, h));
    calls.add(halfCall("destination without chroma", big, sentinelBytes(w * h), w, h));

    for (int[] size : BAD_SIZES) {
      String name = "size " + size[0] + "x" + size[1];
      // Arrays generous for the nominal 6 x 4, so that only the sizes are wrong.
      calls.add(argbCall(name, big.clone(), sentinelInts(4 * w * h), size[0], size[1]));
      calls.add(yuvCall(
          name, randomInts(random, 4 * w * h), sentinelBytes(big.length), size[0], size[1]));
      calls.add(halfCall(name, big.clone(), sentinelBytes(big.length), size[0], size[1]));
    }
    return calls;
  }

  @Test
  void badInputWritesNothing() {
    for (BadCall c : badCalls()) {
      c.call.run();
      if (c.output instanceof byte[]) {
        assertArrayEquals((byte[]) c.before, (byte[]) c.output, c.name);
      } else if (c.output instanceof int[]) {
        assertArrayEquals((int[]) c.before, (int[]) c.output, c.name);
      }
    }
    // Everything null at once.
    PreviewFrame.convertYuvToRotatedARGB8888(null, null, 0, 0, 0);
    PreviewFrame.convertARGB8888ToYuv(null, null, 0, 0);
    PreviewFrame.downsampleYuvFrameByHalf(null, null, 0, 0);
  }

  @Test
  void isEmptyIsFalseForAPlaneItCannotReadWhole() {
    int w = 6;
    int h = 4;
    final class Case {
      final String name;
      final byte[] frame;
      final int width;
      final int height;

      Case(String name, byte[] frame, int width, int height) {
        this.name = name;
        this.frame = frame;
        this.width = width;
        this.height = height;
      }
    }
    // Every frame is all zero: a lax check would answer true.
    byte[] zeros = new byte[4 * w * h];
    Case[] cases = {
        new Case("null frame", null, w, h),
        new Case("plane one byte short", new byte[w * h - 1], w, h),
        new Case("empty frame", new byte[0], w, h),
        new Case("zero width", zeros, 0, h),
        new Case("zero height", zeros, w, 0),
        new Case("zero size", zeros, 0, 0),
        new Case("negative width", zeros, -w, h),
        new Case("negative height", zeros, w, -h),
        new Case("both negative, positive product", zeros, -w, -h),
        new Case("product wraps to 0", zeros, 65536, 65536),
        new Case("product wraps to a small size", zeros, 65537, 65536),
        new Case("product wraps to the plane's size", zeros, 4, 1073741830),
        new Case("largest sizes", zeros, Integer.MAX_VALUE, Integer.MAX_VALUE),
        new Case("smallest sizes", zeros, Integer.MIN_VALUE, Integer.MIN_VALUE),
    };
    for (Case c : cases) {
      assertFalse(PreviewFrame.isEmpty(c.frame, c.width, c.height), c.name);
    }
    assertTrue(PreviewFrame.isEmpty(zeros, w, h), "the same zeros with a good size");
  }

  // ---------------------------------------------------------------------------------------------
  // Threads.

  @Test
  void severalThreadsConvertingDifferentFramesAtOnceGiveTheSameBytes() throws Exception {
    final int threads = 6;
    final int rounds = 25;
    final int w = 130;
    final int h = 34;
    CyclicBarrier start = new CyclicBarrier(threads);
    ExecutorService pool = Executors.newFixedThreadPool(threads);
    try {
      List<Future<String>> results = new ArrayList<>();
      for (int t = 0; t < threads; ++t) {
        final Random random = new Random(700 + t);
        final byte[] yuv = randomBytes(random, nv21Size(w, h));
        final int[] argb = randomInts(random, w * h);
        final byte[] big = randomBytes(random, nv21Size(2 * w, 2 * h));
        final byte[] empty = new byte[nv21Size(w, h)];
        Arrays.fill(empty, w * h, empty.length, (byte) (t + 1));
        final int rotation = ROTATIONS[t % ROTATIONS.length];
        final int[] expectedArgb = referenceArgb(yuv, w, h, rotation);
        final byte[] expectedYuv = referenceYuv(argb, w, h);
        final byte[] expectedHalf = referenceHalf(big, w, h);
        Callable<String> work = () -> {
          start.await(30, TimeUnit.SECONDS);
          for (int round = 0; round < rounds; ++round) {
            if (!Arrays.equals(expectedArgb, toArgb(yuv, w, h, rotation))) {
              return "ARGB differs in round " + round;
            }
            if (!Arrays.equals(expectedYuv, toYuv(argb, w, h))) {
              return "YUV differs in round " + round;
            }
            if (!Arrays.equals(expectedHalf, half(big, w, h))) {
              return "half frame differs in round " + round;
            }
            if (!PreviewFrame.isEmpty(empty, w, h) || PreviewFrame.isEmpty(yuv, w, h)) {
              return "isEmpty answered wrongly in round " + round;
            }
          }
          return "ok";
        };
        results.add(pool.submit(work));
      }
      for (int t = 0; t < threads; ++t) {
        assertEquals("ok", results.get(t).get(60, TimeUnit.SECONDS), "thread " + t);
      }
    } finally {
      pool.shutdownNow();
    }
  }
}
