package com.quarnel.android.vistrel.camera;

import static com.quarnel.android.vistrel.camera.ZintFrames.HEIGHT;
import static com.quarnel.android.vistrel.camera.ZintFrames.WIDTH;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quarnel.android.vistrel.Barcode;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Drives BarcodeScanner.quillonDetect and BarcodeScanner.scan as the camera app does, on frames
 * holding zint symbols.
 */
class BarcodeScannerTest {
  private static final String EAN_A = "4006381333931";
  private static final String EAN_B = "9780201379624";

  private static byte[] eanA;
  private static byte[] eanB;

  @BeforeAll
  static void renderFrames() {
    eanA = ZintFrames.frame("ean13_" + EAN_A);
    eanB = ZintFrames.frame("ean13_" + EAN_B);
  }

  private static boolean detect(byte[] frame, Barcode barcode) {
    return BarcodeScanner.quillonDetect(frame, WIDTH, HEIGHT, barcode);
  }

  static Stream<Arguments> earlierTexts() {
    return Stream.of(
        Arguments.of("no text yet (null)", null),
        Arguments.of("empty text", ""),
        Arguments.of("another code", EAN_B),
        Arguments.of("prefix of the new text", EAN_A.substring(0, EAN_A.length() - 1)),
        Arguments.of("extension of the new text", EAN_A + "0"),
        Arguments.of("same length, last digit differs", "4006381333932"));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("earlierTexts")
  void newTextIsStoredAndReported(String name, String earlier) {
    Barcode barcode = new Barcode(earlier);
    assertTrue(detect(eanA, barcode), name + ": a text other than the stored one is news");
    assertEquals(EAN_A, barcode.info, name);
  }

  @Test
  void sameTextAgainReturnsFalseAndKeepsTheString() {
    Barcode barcode = new Barcode();
    assertTrue(detect(eanA, barcode), "first sighting");
    String first = barcode.info;
    assertEquals(EAN_A, first);
    assertFalse(detect(eanA, barcode), "second sighting of the same code");
    assertSame(first, barcode.info, "second sighting must leave the String as it is");

    // Equal content in a different String object: compared by text, not by identity.
    String copy = new String(EAN_A.toCharArray());
    barcode.info = copy;
    assertFalse(detect(eanA, barcode), "same text in another String object");
    assertSame(copy, barcode.info);
  }

  @Test
  void alternatingCodesReplaceTheTextEachTime() {
    Barcode barcode = new Barcode();
    String[] expected = {EAN_A, EAN_B, EAN_A, EAN_B};
    byte[][] frames = {eanA, eanB, eanA, eanB};
    for (int i = 0; i < frames.length; ++i) {
      assertTrue(detect(frames[i], barcode), "frame " + i);
      assertEquals(expected[i], barcode.info, "frame " + i);
    }
  }

  static Stream<Arguments> twodSymbols() {
    return Stream.of(
        Arguments.of("qrcode", "qr_v02_M_alphanumeric"),
        Arguments.of("qrcode", "qr_v07_Q_byte"),
        Arguments.of("datamatrix", "dm_16x16_c40"),
        Arguments.of("datamatrix", "dm_12x36_x12"),
        Arguments.of("qrcode", "qr_byte_latin1_zint"),
        Arguments.of("qrcode", "qr_eci3_latin1"),
        Arguments.of("qrcode", "qr_byte_utf8"),
        Arguments.of("qrcode", "qr_eci26_utf8"),
        Arguments.of("qrcode", "qr_kanji_zint"),
        Arguments.of("qrcode", "qr_kanji_mixed_zint"),
        Arguments.of("qrcode", "qr_kanji_qrencode"),
        Arguments.of("qrcode", "qr_eci29_gb2312"),
        Arguments.of("qrcode", "qr_cjk_auto_zint"),
        Arguments.of("qrcode", "qr_eci7_cyrillic"),
        Arguments.of("qrcode", "qr_eci22_cyrillic"),
        Arguments.of("qrcode", "qr_utf8_greek_qrencode"),
        Arguments.of("qrcode", "qr_eci9_greek"),
        Arguments.of("qrcode", "qr_eci26_emoji"),
        Arguments.of("qrcode", "qr_utf8_emoji_qrencode"),
        Arguments.of("qrcode", "qr_eci25_utf16"),
        Arguments.of("qrcode", "qr_eci28_big5"),
        Arguments.of("qrcode", "qr_eci30_euckr"),
        Arguments.of("qrcode", "qr_nul_emoji_binary"),
        Arguments.of("datamatrix", "dm_14x14_ascii_upper"),
        Arguments.of("datamatrix", "dm_latin1_zint"),
        Arguments.of("datamatrix", "dm_base256_latin1"),
        Arguments.of("datamatrix", "dm_eci26_zint"),
        Arguments.of("datamatrix", "dm_eci7_cyrillic"),
        Arguments.of("datamatrix", "dm_eci9_greek"));
  }

  // QR Code and Data Matrix symbols, with text in many character sets. The
  // fixture's text is the encoder's input as UTF-8; Java must receive
  // that very string, with characters beyond the BMP as surrogate pairs and
  // NUL as a character of its own.
  @ParameterizedTest(name = "{1}")
  @MethodSource("twodSymbols")
  void twoDimensionalSymbolsReachJavaWithTheirText(String family, String name) {
    String encoded = new String(ZintFrames.twodText(family, name), StandardCharsets.UTF_8);
    Barcode barcode = new Barcode();
    assertTrue(detect(ZintFrames.twodFrame(family, name, 4), barcode), name);
    assertEquals(encoded, barcode.info, name);
    // A second sighting compares equal to what was stored.
    String stored = barcode.info;
    assertFalse(detect(ZintFrames.twodFrame(family, name, 4), barcode), name);
    assertSame(stored, barcode.info, name);
  }

  @Test
  void symbolsHeldAtAnAngleAreReadToo() {
    for (double degrees : new double[] {35, 52, 128}) {
      Barcode barcode = new Barcode();
      assertTrue(detect(ZintFrames.turnedFrame("ean13_" + EAN_B, degrees, 2.5), barcode),
          "EAN-13 turned " + degrees + " degrees");
      assertEquals(EAN_B, barcode.info, "turned " + degrees + " degrees");
    }
  }

  @Test
  void wholeNv21FrameIsReadThroughItsLuminancePlane() {
    // The app passes the camera's NV21 buffer: luminance, then chroma.
    byte[] nv21 = Arrays.copyOf(eanA, WIDTH * HEIGHT * 3 / 2);
    Arrays.fill(nv21, WIDTH * HEIGHT, nv21.length, (byte) 128);
    Barcode barcode = new Barcode();
    assertTrue(detect(nv21, barcode));
    assertEquals(EAN_A, barcode.info);
  }

  /** A light frame and a grey ramp: nothing to read. */
  private static byte[][] framesWithoutBarcode() {
    byte[] gradient = new byte[WIDTH * HEIGHT];
    for (int i = 0; i < gradient.length; ++i) gradient[i] = (byte) (40 + (i % WIDTH) * 180 / WIDTH);
    return new byte[][] {ZintFrames.blank(), gradient};
  }

  @Test
  void frameWithoutBarcodeChangesNothing() {
    byte[][] frames = framesWithoutBarcode();
    for (int i = 0; i < frames.length; ++i) {
      String sentinel = new String("sentinel".toCharArray());
      Barcode barcode = new Barcode(sentinel);
      assertFalse(detect(frames[i], barcode), "frame " + i);
      assertSame(sentinel, barcode.info, "frame " + i);

      Barcode empty = new Barcode();
      assertFalse(detect(frames[i], empty), "frame " + i + ", null info");
      assertNull(empty.info, "frame " + i + ", null info");
    }
  }

  /** A call that must be rejected: every one would see the symbol if the checks were lax. */
  private static final class BadCall {
    final String name;
    final byte[] frame;
    final int width;
    final int height;

    BadCall(String name, byte[] frame, int width, int height) {
      this.name = name;
      this.frame = frame;
      this.width = width;
      this.height = height;
    }
  }

  private static BadCall[] badCalls() {
    return new BadCall[] {
      new BadCall("null frame", null, WIDTH, HEIGHT),
      new BadCall("frame one byte short", Arrays.copyOf(eanA, WIDTH * HEIGHT - 1), WIDTH, HEIGHT),
      new BadCall("height beyond the array", eanA, WIDTH, HEIGHT + 1),
      new BadCall("zero width", eanA, 0, HEIGHT),
      new BadCall("zero height", eanA, WIDTH, 0),
      new BadCall("negative width", eanA, -WIDTH, HEIGHT),
      new BadCall("negative height", eanA, WIDTH, -HEIGHT),
      new BadCall("both negative, positive product", eanA, -WIDTH, -HEIGHT),
      new BadCall("product wraps to 0", eanA, 65536, 65536),
      new BadCall("product wraps negative", eanA, 46341, 46341),
      new BadCall("product wraps to a small size", eanA, 65537, 65536),
      new BadCall("largest sizes", eanA, Integer.MAX_VALUE, Integer.MAX_VALUE),
      new BadCall("empty frame", new byte[0], WIDTH, HEIGHT),
    };
  }

  @Test
  void badInputReturnsFalseAndWritesNothing() {
    for (BadCall call : badCalls()) {
      String sentinel = new String("sentinel".toCharArray());
      Barcode barcode = new Barcode(sentinel);
      assertFalse(
          BarcodeScanner.quillonDetect(call.frame, call.width, call.height, barcode), call.name);
      assertSame(sentinel, barcode.info, call.name + ": info must stay untouched");

      Barcode empty = new Barcode();
      assertFalse(
          BarcodeScanner.quillonDetect(call.frame, call.width, call.height, empty),
          call.name + ", null info");
      assertNull(empty.info, call.name + ", null info");
    }
    assertFalse(BarcodeScanner.quillonDetect(eanA, WIDTH, HEIGHT, null), "null barcode");
    assertFalse(BarcodeScanner.quillonDetect(null, 0, 0, null), "all null");
  }

  @Test
  void callsOnSeveralThreadsAtOnceGiveTheSameAnswers() throws Exception {
    ExecutorService pool = Executors.newFixedThreadPool(4);
    try {
      List<Future<String>> answers = new ArrayList<>();
      for (int t = 0; t < 8; ++t) {
        final int id = t;
        Callable<String> work =
            () -> {
              Barcode barcode = new Barcode();
              StringBuilder log = new StringBuilder();
              for (int i = 0; i < 6; ++i) {
                byte[] frame = (i + id) % 2 == 0 ? eanA : eanB;
                log.append(detect(frame, barcode)).append(' ').append(barcode.info).append(';');
              }
              return log.toString();
            };
        answers.add(pool.submit(work));
      }
      for (int t = 0; t < answers.size(); ++t) {
        String a = "true " + EAN_A + ";true " + EAN_B + ";";
        String b = "true " + EAN_B + ";true " + EAN_A + ";";
        String expected = t % 2 == 0 ? a + a + a : b + b + b;
        assertEquals(expected, answers.get(t).get(), "thread " + t);
      }
    } finally {
      pool.shutdownNow();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // scan: the format, the text and the points of what was found.

  /** The scan of a frame that holds a symbol: checked to be stateless and to leave the frame. */
  private static ScanResult scanned(String name, byte[] frame) {
    byte[] before = frame.clone();
    ScanResult result = BarcodeScanner.scan(frame, WIDTH, HEIGHT);
    assertNotNull(result, name + ": nothing found");
    assertArrayEquals(before, frame, name + ": the frame is only read");
    ScanResult again = BarcodeScanner.scan(frame, WIDTH, HEIGHT);
    assertNotNull(again, name + ", scanned again");
    assertEquals(result.toString(), again.toString(), name + ": a second scan gives the same");
    float[] points = result.getPoints();
    assertEquals(2 * result.getPointCount(), points.length, name);
    Arrays.fill(points, -1f);
    assertArrayEquals(again.getPoints(), result.getPoints(), name + ": points are handed out copied");
    return result;
  }

  static Stream<Arguments> onedSymbols() {
    return Stream.of(
        Arguments.of("ean13_" + EAN_A, BarcodeFormat.EAN_13, EAN_A),
        Arguments.of("ean8_96385074", BarcodeFormat.EAN_8, "96385074"),
        Arguments.of("upca_012345678905", BarcodeFormat.UPC_A, "012345678905"),
        Arguments.of("upce_01234565", BarcodeFormat.UPC_E, "01234565"),
        Arguments.of("code128_b_hello", BarcodeFormat.CODE_128, "Hello World"),
        Arguments.of("code39_code39", BarcodeFormat.CODE_39, "CODE39 TEST"),
        Arguments.of("code93_test", BarcodeFormat.CODE_93, "TEST93"),
        Arguments.of("itf_14", BarcodeFormat.ITF, "12345678901234"),
        Arguments.of("codabar_a1234567b", BarcodeFormat.CODABAR, "1234567"));
  }

  // A symbol of every one-dimensional format, bars over rows BAR_TOP..BAR_BOTTOM: each scan line
  // that read it gives two points on that row, near the symbol's ends (each reader measures
  // them its own way: Codabar from its first data character, for one).
  @ParameterizedTest(name = "{0}")
  @MethodSource("onedSymbols")
  void scanGivesFormatTextAndLineEndsOfOneDimensionalSymbols(
      String name, BarcodeFormat format, String text) {
    ScanResult result = scanned(name, ZintFrames.frame(name));
    assertEquals(format, result.getFormat(), name);
    assertEquals(text, result.getText(), name);
    int modules = ZintFrames.modules(name).length();
    int left = ZintFrames.symbolLeft(modules);
    int right = left + modules * ZintFrames.MODULE_PX;
    float[] p = result.getPoints();
    assertTrue(p.length >= 4 && p.length % 4 == 0, name + ": pairs of points, " + result);
    for (int i = 0; i < p.length; i += 4) {
      String line = name + ", line " + i / 4 + ": " + result;
      assertEquals(p[i + 1], p[i + 3], line);
      assertTrue(p[i + 1] >= ZintFrames.BAR_TOP && p[i + 1] < ZintFrames.BAR_BOTTOM, line);
      float lo = Math.min(p[i], p[i + 2]);
      float hi = Math.max(p[i], p[i + 2]);
      assertTrue(lo >= left - ZintFrames.MODULE_PX && hi <= right + ZintFrames.MODULE_PX, line);
      assertTrue(hi - lo >= 0.75f * (right - left), line + ": spans most of the symbol");
    }
  }

  // QR Code and Data Matrix: the text reaches Java as quillonDetect gives it. The first four
  // points are the corners of the module grid: for QR Code bottom left, top left, top right,
  // bottom right, followed by the finder pattern centres bottom left, top left, top right, then
  // one or two more; for Data Matrix bottom right, bottom left, top left, top right.
  @ParameterizedTest(name = "{1}")
  @MethodSource("twodSymbols")
  void scanGivesFormatTextAndCornersOfTwoDimensionalSymbols(String family, String name) {
    final int module = 4;
    byte[] frame = ZintFrames.twodFrame(family, name, module);
    ScanResult result = scanned(name, frame);
    boolean qr = family.equals("qrcode");
    assertEquals(qr ? BarcodeFormat.QR_CODE : BarcodeFormat.DATA_MATRIX, result.getFormat(), name);
    String encoded = new String(ZintFrames.twodText(family, name), StandardCharsets.UTF_8);
    assertEquals(encoded, result.getText(), name);
    Barcode barcode = new Barcode();
    assertTrue(detect(frame, barcode), name);
    assertEquals(barcode.info, result.getText(), name + ": the text quillonDetect stores");

    int[] box = ZintFrames.twodBox(family, name, module);
    float l = box[0];
    float t = box[1];
    float r = box[2];
    float b = box[3];
    float f = 3.5f * module;
    float[] expected =
        qr
            ? new float[] {l, b, l, t, r, t, r, b, l + f, b - f, l + f, t + f, r - f, t + f}
            : new float[] {r, b, l, b, l, t, r, t};
    int count = result.getPointCount();
    assertTrue(qr ? count == 8 || count == 9 : count == 4, name + ": " + result);
    float[] p = result.getPoints();
    for (int i = 0; i < expected.length; ++i) {
      assertEquals(expected[i], p[i], module, name + ", point " + i / 2 + ": " + result);
    }
  }

  // The points lie on the symbol in the frame, whether it was read along rows, along columns
  // (standing upright) or at an angle.
  @Test
  void scanPointsLieOnTurnedSymbols() {
    final double moduleSize = 2.5;
    final double tolerance = 3;
    String name = "ean13_" + EAN_B;
    double length = ZintFrames.modules(name).length() * moduleSize;
    for (double degrees : new double[] {35, 128, 90}) {
      ScanResult result = scanned(name, ZintFrames.turnedFrame(name, degrees, moduleSize));
      String what = "turned " + degrees + " degrees: " + result;
      assertEquals(BarcodeFormat.EAN_13, result.getFormat(), what);
      assertEquals(EAN_B, result.getText(), what);
      float[] p = result.getPoints();
      assertTrue(p.length >= 4, what);
      for (int i = 0; i < p.length; i += 2) {
        double x = p[i] + 0.5;
        double y = p[i + 1] + 0.5;
        double[] uv = ZintFrames.onTurnedSymbol(degrees, length, x, y);
        assertTrue(uv[0] >= -tolerance && uv[0] <= length + tolerance
            && Math.abs(uv[1]) <= length / 4 + tolerance, what + ", point " + i / 2);
      }
    }
  }

  @Test
  void scanOfAFrameWithoutBarcodeIsNull() {
    byte[][] frames = framesWithoutBarcode();
    for (int i = 0; i < frames.length; ++i) {
      assertNull(BarcodeScanner.scan(frames[i], WIDTH, HEIGHT), "frame " + i);
    }
  }

  @Test
  void scanOfBadInputIsNullAndLeavesTheFrameAsItWas() {
    for (BadCall call : badCalls()) {
      byte[] before = call.frame == null ? null : call.frame.clone();
      assertNull(BarcodeScanner.scan(call.frame, call.width, call.height), call.name);
      assertArrayEquals(before, call.frame, call.name);
    }
  }
}
