package com.quarnel.android.vistrel.camera;

import static com.quarnel.android.vistrel.camera.ZintFrames.HEIGHT;
import static com.quarnel.android.vistrel.camera.ZintFrames.WIDTH;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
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

/** Drives BarcodeScanner.quillonDetect as the camera app does, on frames holding zint symbols. */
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

  @Test
  void frameWithoutBarcodeChangesNothing() {
    byte[] gradient = new byte[WIDTH * HEIGHT];
    for (int i = 0; i < gradient.length; ++i) gradient[i] = (byte) (40 + (i % WIDTH) * 180 / WIDTH);
    byte[][] frames = {ZintFrames.blank(), gradient};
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

  @Test
  void badInputReturnsFalseAndWritesNothing() {
    BadCall[] calls = {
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
    for (BadCall call : calls) {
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
}
