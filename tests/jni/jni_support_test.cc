// The bindings' shared JNI helpers, driven through a JNIEnv whose function
// table holds only what they call (the rest stays null, so any other call
// crashes the test). Its arrays hand out copies of their elements, as a JVM
// that cannot pin does, so that the release mode shows in what the array
// holds afterwards.
#include "jni/jni_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vistrel {
namespace jni {
namespace {

// A Java array or string of the fake JVM.
struct FakeObject {
  size_t element_size = 1;
  jsize length = 0;
  std::vector<unsigned char> bytes;  // the array's elements, or the string's chars
  std::vector<unsigned char> copy;   // what Get...Elements handed out
  bool held = false;
};

class FakeJvm;

// The JNIEnv the helpers are handed, from which every callback finds its
// fake JVM.
struct FakeEnv : JNIEnv {
  FakeJvm* jvm = nullptr;
};

class FakeJvm {
 public:
  FakeJvm() {
    env_.functions = &table_;
    env_.jvm = this;
    table_.ExceptionCheck = [](JNIEnv* env) -> jboolean {
      return Of(env).pending ? JNI_TRUE : JNI_FALSE;
    };
    table_.ExceptionClear = [](JNIEnv* env) {
      Of(env).Log("ExceptionClear");
      Of(env).pending = false;
    };
    table_.GetArrayLength = [](JNIEnv* env, jarray array) {
      Of(env).Log("GetArrayLength");
      return Object(array)->length;
    };
    Fill<jbyte>(&table_.GetByteArrayElements, &table_.ReleaseByteArrayElements,
                &table_.NewByteArray, &table_.GetByteArrayRegion, &table_.SetByteArrayRegion);
    Fill<jint>(&table_.GetIntArrayElements, &table_.ReleaseIntArrayElements, &table_.NewIntArray,
               &table_.GetIntArrayRegion, &table_.SetIntArrayRegion);
    Fill<jfloat>(&table_.GetFloatArrayElements, &table_.ReleaseFloatArrayElements,
                 &table_.NewFloatArray, &table_.GetFloatArrayRegion,
                 &table_.SetFloatArrayRegion);
    table_.GetPrimitiveArrayCritical = [](JNIEnv* env, jarray array, jboolean*) -> void* {
      return Of(env).Hold(Object(array), "GetPrimitiveArrayCritical");
    };
    table_.ReleasePrimitiveArrayCritical = [](JNIEnv* env, jarray array, void* elements,
                                              jint mode) {
      Of(env).GiveBack(Object(array), elements, mode, "ReleasePrimitiveArrayCritical");
    };
    table_.GetStringUTFChars = [](JNIEnv* env, jstring text, jboolean*) -> const char* {
      return static_cast<const char*>(Of(env).Hold(Object(text), "GetStringUTFChars"));
    };
    table_.ReleaseStringUTFChars = [](JNIEnv* env, jstring text, const char* chars) {
      FakeObject* object = Object(text);
      EXPECT_TRUE(object->held && chars == reinterpret_cast<const char*>(object->copy.data()));
      object->held = false;
      Of(env).Log("ReleaseStringUTFChars");
    };
  }
  FakeJvm(const FakeJvm&) = delete;
  FakeJvm& operator=(const FakeJvm&) = delete;

  JNIEnv* env() { return &env_; }

  template <typename JavaArray, typename Element>
  JavaArray NewArray(const std::vector<Element>& values) {
    FakeObject* object = Add(sizeof(Element), static_cast<jsize>(values.size()));
    if (!values.empty()) std::memcpy(object->bytes.data(), values.data(), object->bytes.size());
    return reinterpret_cast<JavaArray>(object);
  }
  jstring NewString(const std::string& text) {
    FakeObject* object = Add(1, static_cast<jsize>(text.size()));
    object->bytes.assign(text.begin(), text.end());
    object->bytes.push_back(0);
    return reinterpret_cast<jstring>(object);
  }
  template <typename Element, typename JavaObject>
  static std::vector<Element> Values(JavaObject array) {
    const FakeObject* object = Object(array);
    std::vector<Element> values(object->length);
    if (!values.empty()) std::memcpy(values.data(), object->bytes.data(), object->bytes.size());
    return values;
  }
  template <typename JavaObject>
  static bool Held(JavaObject object) {
    return Object(object)->held;
  }

  // The next call that can fail (a pin, a string read, an array creation)
  // fails, with an exception pending, as for a JVM out of memory.
  bool fail_next = false;
  bool pending = false;
  std::vector<std::string> calls;

 private:
  static FakeJvm& Of(JNIEnv* env) { return *static_cast<FakeEnv*>(env)->jvm; }
  template <typename JavaObject>
  static FakeObject* Object(JavaObject object) {
    return reinterpret_cast<FakeObject*>(object);
  }

  void Log(const std::string& call) { calls.push_back(call); }

  bool Fails() {
    if (!fail_next) return false;
    fail_next = false;
    pending = true;
    return true;
  }

  FakeObject* Add(size_t element_size, jsize length) {
    objects_.push_back(std::make_unique<FakeObject>());
    FakeObject* object = objects_.back().get();
    object->element_size = element_size;
    object->length = length;
    object->bytes.assign(element_size * static_cast<size_t>(length), 0);
    return object;
  }

  void* Hold(FakeObject* object, const std::string& call) {
    Log(call);
    if (Fails()) return nullptr;
    EXPECT_FALSE(object->held) << call << ": held twice";
    object->copy = object->bytes;
    object->copy.push_back(0);  // never empty, so that the copy has an address
    object->held = true;
    return object->copy.data();
  }

  void GiveBack(FakeObject* object, void* elements, jint mode, const std::string& call) {
    Log(call + "(" + std::to_string(mode) + ")");
    EXPECT_TRUE(object->held && elements == object->copy.data()) << call;
    if (mode == 0 || mode == JNI_COMMIT) {
      std::memcpy(object->bytes.data(), object->copy.data(), object->bytes.size());
    }
    if (mode != JNI_COMMIT) object->held = false;
  }

  // start + length within the array, else an exception pending
  // (ArrayIndexOutOfBoundsException) and nothing copied.
  bool InRange(FakeObject* object, jsize start, jsize length) {
    if (start >= 0 && length >= 0 && static_cast<int64_t>(start) + length <= object->length) {
      return true;
    }
    pending = true;
    return false;
  }

  template <typename Element, typename JavaArray>
  void Fill(Element* (**get)(JNIEnv*, JavaArray, jboolean*),
            void (**release)(JNIEnv*, JavaArray, Element*, jint),
            JavaArray (**make)(JNIEnv*, jsize),
            void (**get_region)(JNIEnv*, JavaArray, jsize, jsize, Element*),
            void (**set_region)(JNIEnv*, JavaArray, jsize, jsize, const Element*)) {
    *get = [](JNIEnv* env, JavaArray array, jboolean*) -> Element* {
      EXPECT_EQ(Object(array)->element_size, sizeof(Element));
      return static_cast<Element*>(Of(env).Hold(Object(array), "GetArrayElements"));
    };
    *release = [](JNIEnv* env, JavaArray array, Element* elements, jint mode) {
      EXPECT_EQ(Object(array)->element_size, sizeof(Element));
      Of(env).GiveBack(Object(array), elements, mode, "ReleaseArrayElements");
    };
    *make = [](JNIEnv* env, jsize length) -> JavaArray {
      FakeJvm& jvm = Of(env);
      jvm.Log("NewArray");
      if (jvm.Fails()) return nullptr;
      return reinterpret_cast<JavaArray>(jvm.Add(sizeof(Element), length));
    };
    *get_region = [](JNIEnv* env, JavaArray array, jsize start, jsize length, Element* values) {
      FakeJvm& jvm = Of(env);
      jvm.Log("GetArrayRegion");
      if (!jvm.InRange(Object(array), start, length)) return;
      std::memcpy(values, Object(array)->bytes.data() + start * sizeof(Element),
                  length * sizeof(Element));
    };
    *set_region = [](JNIEnv* env, JavaArray array, jsize start, jsize length,
                     const Element* values) {
      FakeJvm& jvm = Of(env);
      jvm.Log("SetArrayRegion");
      if (!jvm.InRange(Object(array), start, length)) return;
      std::memcpy(Object(array)->bytes.data() + start * sizeof(Element), values,
                  length * sizeof(Element));
    };
  }

  FakeEnv env_;
  JNINativeInterface_ table_{};
  std::vector<std::unique_ptr<FakeObject>> objects_;
};

using Calls = std::vector<std::string>;

TEST(JniSupportTest, ClearPendingExceptionClearsOnlyWhatIsPending) {
  FakeJvm jvm;
  EXPECT_FALSE(ClearPendingException(jvm.env()));
  EXPECT_EQ(jvm.calls, Calls{});
  jvm.pending = true;
  EXPECT_TRUE(ClearPendingException(jvm.env()));
  EXPECT_FALSE(jvm.pending);
  EXPECT_EQ(jvm.calls, Calls{"ExceptionClear"});
}

TEST(JniSupportTest, LengthChecksRejectNullShortAndOverflowingSizes) {
  struct Case {
    const char* name;
    int length;  // -1: a null array
    jint width, height;
    bool holds;
    bool length_read;
  };
  const Case cases[] = {
      {"null", -1, 4, 3, false, false},
      {"exact", 12, 4, 3, true, true},
      {"longer", 13, 4, 3, true, true},
      {"one short", 11, 4, 3, false, true},
      {"zero width", 12, 0, 3, false, false},
      {"negative height", 12, 4, -3, false, false},
      {"both negative", 12, -4, -3, false, false},
      // 2^32 pixels: a 32-bit product would wrap to 0 and fit any array.
      {"product beyond 32 bits", 0, 65536, 65536, false, true},
      {"product wrapping to a small int", 16, 65537, 65536, false, true},
  };
  for (const Case& c : cases) {
    FakeJvm jvm;
    const jbyteArray frame =
        c.length < 0 ? nullptr : jvm.NewArray<jbyteArray>(std::vector<jbyte>(c.length));
    EXPECT_EQ(HoldsFrame(jvm.env(), frame, c.width, c.height), c.holds) << c.name;
    EXPECT_EQ(jvm.calls, c.length_read ? Calls{"GetArrayLength"} : Calls{}) << c.name;
    if (c.width > 0 && c.height > 0) {
      EXPECT_EQ(HoldsAtLeast(jvm.env(), frame, static_cast<int64_t>(c.width) * c.height), c.holds)
          << c.name;
    }
  }
  FakeJvm jvm;
  const jfloatArray empty = jvm.NewArray<jfloatArray>(std::vector<jfloat>{});
  EXPECT_TRUE(HoldsAtLeast(jvm.env(), empty, 0));
  EXPECT_FALSE(HoldsAtLeast(jvm.env(), empty, 1));
  EXPECT_FALSE(HoldsAtLeast(jvm.env(), nullptr, 0));
  EXPECT_EQ(LengthOf(jvm.env(), jvm.NewArray<jintArray>(std::vector<jint>(7))), 7u);
  EXPECT_EQ(LengthOf(jvm.env(), empty), 0u);
}

template <typename JavaArray>
class ScopedArrayElementsTest : public testing::Test {
 protected:
  using Element = typename ArrayFunctions<JavaArray>::Element;
  const std::vector<Element> before_ = {1, 2, 3};
  const std::vector<Element> after_ = {1, 9, 3};
  FakeJvm jvm_;
};
using JavaArrayTypes = testing::Types<jbyteArray, jintArray, jfloatArray>;
TYPED_TEST_SUITE(ScopedArrayElementsTest, JavaArrayTypes);

TYPED_TEST(ScopedArrayElementsTest, ReleaseModeDecidesWhetherWritesReachJava) {
  using Element = typename TestFixture::Element;
  struct Case {
    const char* name;
    Release release;
    bool commit_later;
    bool written_back;
    const char* release_call;
  };
  const Case cases[] = {
      {"read-only", Release::kReadOnly, false, false, "ReleaseArrayElements(2)"},
      {"commit", Release::kCommit, false, true, "ReleaseArrayElements(0)"},
      {"read-only, then Commit()", Release::kReadOnly, true, true, "ReleaseArrayElements(0)"},
  };
  for (const Case& c : cases) {
    FakeJvm& jvm = this->jvm_;
    jvm.calls.clear();
    const TypeParam array = jvm.NewArray<TypeParam>(this->before_);
    {
      ScopedArrayElements<TypeParam> elements(jvm.env(), array, c.release);
      ASSERT_TRUE(elements.ok()) << c.name;
      EXPECT_EQ(std::vector<Element>(elements.get(), elements.get() + 3), this->before_);
      elements.get()[1] = 9;
      if (c.commit_later) elements.Commit();
      EXPECT_TRUE(FakeJvm::Held(array)) << c.name;
    }
    EXPECT_FALSE(FakeJvm::Held(array)) << c.name;
    EXPECT_EQ(FakeJvm::Values<Element>(array), c.written_back ? this->after_ : this->before_)
        << c.name;
    EXPECT_EQ(jvm.calls, (Calls{"GetArrayElements", c.release_call})) << c.name;
  }
}

TYPED_TEST(ScopedArrayElementsTest, FailedPinClearsTheExceptionAndReleasesNothing) {
  FakeJvm& jvm = this->jvm_;
  const TypeParam array = jvm.NewArray<TypeParam>(this->before_);
  jvm.fail_next = true;
  {
    ScopedArrayElements<TypeParam> elements(jvm.env(), array, Release::kCommit);
    EXPECT_FALSE(elements.ok());
    EXPECT_EQ(elements.get(), nullptr);
    EXPECT_FALSE(jvm.pending);
  }
  EXPECT_EQ(jvm.calls, (Calls{"GetArrayElements", "ExceptionClear"}));
}

TYPED_TEST(ScopedArrayElementsTest, NewArrayHoldsTheValuesOrIsNull) {
  using Element = typename TestFixture::Element;
  FakeJvm& jvm = this->jvm_;
  const TypeParam array = NewArray<TypeParam>(jvm.env(), this->after_.data(), 3);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(FakeJvm::Values<Element>(array), this->after_);
  EXPECT_EQ(jvm.calls, (Calls{"NewArray", "SetArrayRegion"}));

  // An empty array needs no values and no region copy.
  jvm.calls.clear();
  const TypeParam empty = NewArray<TypeParam>(jvm.env(), nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(FakeJvm::Values<Element>(empty).empty());
  EXPECT_EQ(jvm.calls, Calls{"NewArray"});

  jvm.calls.clear();
  jvm.fail_next = true;
  EXPECT_EQ(NewArray<TypeParam>(jvm.env(), this->after_.data(), 3), nullptr);
  EXPECT_FALSE(jvm.pending);
  EXPECT_EQ(jvm.calls, (Calls{"NewArray", "ExceptionClear"}));
}

TYPED_TEST(ScopedArrayElementsTest, RegionCopiesReportWhatJniRefuses) {
  using Element = typename TestFixture::Element;
  FakeJvm& jvm = this->jvm_;
  const TypeParam array = jvm.NewArray<TypeParam>(this->before_);
  std::vector<Element> read(4, 7);
  EXPECT_TRUE(ReadRegion(jvm.env(), array, 3, read.data()));
  EXPECT_EQ(read, (std::vector<Element>{1, 2, 3, 7}));
  EXPECT_TRUE(WriteRegion(jvm.env(), array, this->after_.data(), 3));
  EXPECT_EQ(FakeJvm::Values<Element>(array), this->after_);

  // Beyond the array: JNI raises, the helper clears it and says false.
  const std::vector<Element> four = {5, 5, 5, 5};
  EXPECT_FALSE(WriteRegion(jvm.env(), array, four.data(), 4));
  EXPECT_FALSE(jvm.pending);
  EXPECT_EQ(FakeJvm::Values<Element>(array), this->after_);
  EXPECT_FALSE(ReadRegion(jvm.env(), array, 4, read.data()));
  EXPECT_FALSE(jvm.pending);
}

// What a binding with an input and an output array does: when the second
// pin fails and it returns, the first is still released, read-only.
TEST(JniSupportTest, EarlierPinsAreReleasedWhenALaterOneFails) {
  FakeJvm jvm;
  const jbyteArray in = jvm.NewArray<jbyteArray>(std::vector<jbyte>{1, 2});
  const jintArray out = jvm.NewArray<jintArray>(std::vector<jint>{3, 4});
  const auto convert = [&]() {
    ScopedBytes source(jvm.env(), in);
    if (!source.ok()) return false;
    source.get()[0] = 5;  // a stray write, which must not reach Java
    jvm.fail_next = true;
    ScopedInts destination(jvm.env(), out);
    if (!destination.ok()) return false;
    destination.Commit();
    return true;
  };
  EXPECT_FALSE(convert());
  EXPECT_FALSE(FakeJvm::Held(in));
  EXPECT_FALSE(jvm.pending);
  EXPECT_EQ(FakeJvm::Values<jbyte>(in), (std::vector<jbyte>{1, 2}));
  EXPECT_EQ(FakeJvm::Values<jint>(out), (std::vector<jint>{3, 4}));
  EXPECT_EQ(jvm.calls, (Calls{"GetArrayElements", "GetArrayElements", "ExceptionClear",
                              "ReleaseArrayElements(2)"}));
}

TEST(JniSupportTest, CriticalArrayIsReleasedInItsModeOrNotAtAll) {
  FakeJvm jvm;
  const jbyteArray frame = jvm.NewArray<jbyteArray>(std::vector<jbyte>{1, 2, 3});
  const jfloatArray result = jvm.NewArray<jfloatArray>(std::vector<jfloat>{0, 0});
  {
    const ScopedCriticalArray pixels(jvm.env(), frame, Release::kReadOnly);
    const ScopedCriticalArray out(jvm.env(), result, Release::kCommit);
    ASSERT_TRUE(pixels.ok() && out.ok());
    EXPECT_EQ(static_cast<const jbyte*>(pixels.get())[2], 3);
    static_cast<jbyte*>(pixels.get())[0] = 8;
    static_cast<jfloat*>(out.get())[1] = 2.5f;
  }
  EXPECT_FALSE(FakeJvm::Held(frame) || FakeJvm::Held(result));
  EXPECT_EQ(FakeJvm::Values<jbyte>(frame), (std::vector<jbyte>{1, 2, 3}));
  EXPECT_EQ(FakeJvm::Values<jfloat>(result), (std::vector<jfloat>{0, 2.5f}));
  // Released in the reverse order of the pins.
  EXPECT_EQ(jvm.calls, (Calls{"GetPrimitiveArrayCritical", "GetPrimitiveArrayCritical",
                              "ReleasePrimitiveArrayCritical(0)",
                              "ReleasePrimitiveArrayCritical(2)"}));

  jvm.calls.clear();
  jvm.fail_next = true;
  {
    const ScopedCriticalArray pixels(jvm.env(), frame, Release::kReadOnly);
    EXPECT_FALSE(pixels.ok());
    EXPECT_FALSE(jvm.pending);
  }
  EXPECT_EQ(jvm.calls, (Calls{"GetPrimitiveArrayCritical", "ExceptionClear"}));
}

TEST(JniSupportTest, UtfCharsAreReleasedOnceOrNotReadAtAll) {
  FakeJvm jvm;
  const jstring id = jvm.NewString("target");
  {
    const ScopedUtfChars chars(jvm.env(), id);
    ASSERT_TRUE(chars.ok());
    EXPECT_STREQ(chars.get(), "target");
    EXPECT_TRUE(FakeJvm::Held(id));
  }
  EXPECT_FALSE(FakeJvm::Held(id));
  EXPECT_EQ(jvm.calls, (Calls{"GetStringUTFChars", "ReleaseStringUTFChars"}));

  jvm.calls.clear();
  jvm.fail_next = true;
  {
    const ScopedUtfChars chars(jvm.env(), id);
    EXPECT_FALSE(chars.ok());
    EXPECT_FALSE(jvm.pending);
  }
  EXPECT_EQ(jvm.calls, (Calls{"GetStringUTFChars", "ExceptionClear"}));
}

}  // namespace
}  // namespace jni
}  // namespace vistrel
