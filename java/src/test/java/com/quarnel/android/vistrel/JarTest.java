package com.quarnel.android.vistrel;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quarnel.android.vistrel.camera.BarcodeFormat;
import com.quarnel.android.vistrel.camera.BarcodeScanner;
import com.quarnel.android.vistrel.camera.PreviewFrame;
import com.quarnel.android.vistrel.camera.ScanResult;
import java.io.File;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import org.junit.jupiter.api.Test;

/**
 * The library's classes reach the tests from vistrel_clientvision.jar, as they reach an app: the
 * jar carries the build's version and the keep rules for shrinking apps, and the sources jar beside
 * it holds a source for each class.
 */
class JarTest {
  private static final String JAR = "vistrel_clientvision.jar";
  private static final String SOURCES_JAR = "vistrel_clientvision-sources.jar";

  private static File jarOf(Class<?> type) throws Exception {
    return new File(type.getProtectionDomain().getCodeSource().getLocation().toURI());
  }

  private static List<String> entries(File jar, String suffix) throws Exception {
    List<String> names = new ArrayList<>();
    try (JarFile file = new JarFile(jar)) {
      for (JarEntry entry : Collections.list(file.entries())) {
        if (entry.getName().endsWith(suffix)) names.add(entry.getName());
      }
    }
    return names;
  }

  @Test
  void everyClassComesFromTheJarWithTheBuildsVersion() throws Exception {
    File jar = jarOf(BarcodeScanner.class);
    assertEquals(JAR, jar.getName(), "BarcodeScanner loaded from " + jar);
    for (Class<?> type :
        new Class<?>[] {
          Barcode.class, ObjectTracker.class, VisionGyro.class, PreviewFrame.class,
          ScanResult.class, BarcodeFormat.class
        }) {
      assertEquals(jar, jarOf(type), type.getName());
    }
    String version = System.getProperty("vistrel.version");
    assertNotNull(version, "system property vistrel.version is not set");
    try (JarFile file = new JarFile(jar)) {
      assertEquals(
          version, file.getManifest().getMainAttributes().getValue("Implementation-Version"));
      assertNotNull(file.getEntry("META-INF/proguard/vistrel_clientvision.pro"),
          "the keep rules for apps that shrink their code");
    }
  }

  @Test
  void theSourcesJarBesideItHoldsASourceForEveryClass() throws Exception {
    File jar = jarOf(BarcodeScanner.class);
    File sources = new File(jar.getParentFile(), SOURCES_JAR);
    assertTrue(sources.isFile(), sources + " is missing");
    Set<String> sourceNames = new HashSet<>(entries(sources, ".java"));
    List<String> classes = entries(jar, ".class");
    assertFalse(classes.isEmpty(), "no classes in " + jar);
    for (String name : classes) {
      String outer = name.replaceFirst("\\$.*", "").replaceFirst("\\.class$", "");
      assertTrue(sourceNames.contains(outer + ".java"), "no source for " + name);
    }
    assertTrue(entries(sources, ".class").isEmpty(), "the sources jar holds no classes");
  }
}
