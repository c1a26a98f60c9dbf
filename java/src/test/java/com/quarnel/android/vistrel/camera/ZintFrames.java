package com.quarnel.android.vistrel.camera;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;

/**
 * Grey camera frames holding a one-dimensional symbol from a zint --dump file
 * of tests/fixtures/oned, or a two-dimensional symbol from a module grid of
 * tests/fixtures/twod (directory in the system property "vistrel.fixtures").
 */
final class ZintFrames {
  static final int WIDTH = 640;
  static final int HEIGHT = 480;
  static final int DARK = 30;
  static final int LIGHT = 220;
  static final int MODULE_PX = 3;
  static final int QUIET_MODULES = 10;
  static final int BAR_TOP = 140;
  static final int BAR_BOTTOM = 340; // exclusive

  private ZintFrames() {}

  /**
   * The first module row of the dump: '1' dark, '0' light. Hex digits, one
   * line per symbol row; the zero bits after the last bar are padding of the
   * last digit (every one-dimensional symbol ends in a bar).
   */
  static String modules(String name) {
    String dir = System.getProperty("vistrel.fixtures");
    if (dir == null) fail("system property vistrel.fixtures is not set");
    Path path = Paths.get(dir, "oned", name + ".txt");
    List<String> lines;
    try {
      lines = Files.readAllLines(path, StandardCharsets.US_ASCII);
    } catch (IOException e) {
      throw new AssertionError("cannot read fixture " + path, e);
    }
    for (String line : lines) {
      StringBuilder bits = new StringBuilder();
      for (char c : line.toCharArray()) {
        int v = Character.digit(c, 16);
        if (v < 0) continue;
        for (int b = 3; b >= 0; --b) bits.append(((v >> b) & 1) != 0 ? '1' : '0');
      }
      int end = bits.lastIndexOf("1");
      if (end >= 0) return bits.substring(0, end + 1);
    }
    throw new AssertionError("no modules in fixture " + path);
  }

  /** The column of the first module of a symbol of so many modules in {@link #frame}. */
  static int symbolLeft(int modules) {
    return (WIDTH - (modules + 2 * QUIET_MODULES) * MODULE_PX) / 2 + QUIET_MODULES * MODULE_PX;
  }

  /** A WIDTH x HEIGHT light frame with the symbol centred, bars over rows BAR_TOP..BAR_BOTTOM. */
  static byte[] frame(String name) {
    String modules = modules(name);
    int span = (modules.length() + 2 * QUIET_MODULES) * MODULE_PX;
    assertTrue(span <= WIDTH, "fixture " + name + " does not fit the frame");
    int left = symbolLeft(modules.length());
    byte[] frame = blank();
    for (int y = BAR_TOP; y < BAR_BOTTOM; ++y) {
      for (int m = 0; m < modules.length(); ++m) {
        if (modules.charAt(m) != '1') continue;
        int x = left + m * MODULE_PX;
        Arrays.fill(frame, y * WIDTH + x, y * WIDTH + x + MODULE_PX, (byte) DARK);
      }
    }
    return frame;
  }

  /**
   * The same symbol turned by degrees (counter-clockwise) about the frame's
   * centre, at moduleSize pixels a module, bars half as tall as the symbol
   * is long, on a light frame: a symbol held at an angle.
   */
  static byte[] turnedFrame(String name, double degrees, double moduleSize) {
    String modules = modules(name);
    double length = modules.length() * moduleSize;
    double halfHeight = length / 4;
    byte[] frame = blank();
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        double[] uv = onTurnedSymbol(degrees, length, x + 0.5, y + 0.5);
        double u = uv[0];
        if (u < 0 || u >= length || Math.abs(uv[1]) > halfHeight) continue;
        if (modules.charAt((int) (u / moduleSize)) == '1') frame[y * WIDTH + x] = (byte) DARK;
      }
    }
    return frame;
  }

  /**
   * Where the frame position (x, y) lies on a symbol of {@code length} pixels of {@link
   * #turnedFrame}: u along the symbol from its first module, v across it from its middle line.
   */
  static double[] onTurnedSymbol(double degrees, double length, double x, double y) {
    double a = Math.toRadians(degrees);
    double c = Math.cos(a);
    double s = Math.sin(a);
    double dx = x - WIDTH / 2.0;
    double dy = y - HEIGHT / 2.0;
    return new double[] {c * dx - s * dy + length / 2, s * dx + c * dy};
  }

  private static List<String> fixtureLines(String... parts) {
    String dir = System.getProperty("vistrel.fixtures");
    if (dir == null) fail("system property vistrel.fixtures is not set");
    Path path = Paths.get(dir, parts);
    try {
      return Files.readAllLines(path, StandardCharsets.US_ASCII);
    } catch (IOException e) {
      throw new AssertionError("cannot read fixture " + path, e);
    }
  }

  /** The value of a "key value" header line of a two-dimensional fixture. */
  static String twodField(String family, String name, String key) {
    for (String line : fixtureLines("twod", family, name + ".txt")) {
      if (line.startsWith(key + " ")) return line.substring(key.length() + 1);
    }
    throw new AssertionError("fixture " + name + " has no " + key);
  }

  /** The bytes of the text the recognizer must report for a two-dimensional fixture. */
  static byte[] twodText(String family, String name) {
    String hex = twodField(family, name, "text-hex").trim();
    byte[] out = new byte[hex.length() / 2];
    for (int i = 0; i < out.length; ++i) {
      out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
    }
    return out;
  }

  /** The module rows of a two-dimensional fixture: '1' dark, '0' light. */
  private static List<String> twodRows(String family, String name) {
    List<String> lines = fixtureLines("twod", family, name + ".txt");
    int first = lines.indexOf("modules") + 1;
    assertTrue(first > 0, "fixture " + name + " has no modules");
    return lines.subList(first, lines.size());
  }

  /** Left, top, right and bottom edge of the module grid in {@link #twodFrame}. */
  static int[] twodBox(String family, String name, int moduleSize) {
    List<String> rows = twodRows(family, name);
    int columns = rows.get(0).length();
    int left = (WIDTH - columns * moduleSize) / 2;
    int top = (HEIGHT - rows.size() * moduleSize) / 2;
    return new int[] {left, top, left + columns * moduleSize, top + rows.size() * moduleSize};
  }

  /** A light frame with the fixture's module grid centred, moduleSize pixels a module. */
  static byte[] twodFrame(String family, String name, int moduleSize) {
    List<String> rows = twodRows(family, name);
    int columns = rows.get(0).length();
    int[] box = twodBox(family, name, moduleSize);
    int left = box[0];
    int top = box[1];
    assertTrue(left >= 4 * moduleSize && top >= 4 * moduleSize, "fixture " + name + " does not fit");
    byte[] frame = blank();
    for (int r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < columns; ++c) {
        if (rows.get(r).charAt(c) != '1') continue;
        for (int y = 0; y < moduleSize; ++y) {
          int at = (top + r * moduleSize + y) * WIDTH + left + c * moduleSize;
          Arrays.fill(frame, at, at + moduleSize, (byte) DARK);
        }
      }
    }
    return frame;
  }

  /** A uniformly light frame. */
  static byte[] blank() {
    byte[] frame = new byte[WIDTH * HEIGHT];
    Arrays.fill(frame, (byte) LIGHT);
    return frame;
  }
}
