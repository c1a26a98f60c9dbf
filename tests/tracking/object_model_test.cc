/*
 * Pins down which exemplars a model keeps, which it drops and how it scores a patch against them.
 * The fixture builds exemplars whose patches hold one magnitude with a chosen number of sign
 * flips, so the correlation between two of them can be worked out by hand. A test hands them to
 * the model, which takes ownership, and then compares the addresses still held with raw pointers
 * kept aside. Deletions are also checked through log lines, so the scope of a CapturedLog decides
 * which calls are counted.
 */
#include "tracking/object_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/android_log_stream.h"
#include "foundation/image.h"
#include "platform/log_sink.h"
#include "support/captured_log.h"
#include "tracking/object_exemplar.h"

namespace vistrel {
namespace client_vision {
namespace {

// Captures the lines of aout (enabled while alive).
// Captures the log with aout enabled.
class CapturedLog {
 public:
  CapturedLog() : log_(&aout) {}
  std::vector<std::string> lines() const { return log_.texts(); }

 private:
  // Qualified because inside this class the plain name means the class itself.
  vistrel_test::CapturedLog log_;
};

// The same text is expected for a confirmed and an unconfirmed exemplar, and lines are compared
// whole, so a change to the logged wording must be repeated here.
const char kDeletingLine[] = "4 Deleting true";

// The model takes the exemplar; the test keeps its address.
std::unique_ptr<ObjectExemplar> Owned(ObjectExemplar* exemplar) {
  return std::unique_ptr<ObjectExemplar>(exemplar);
}

// The exemplars the model holds, oldest first.
std::vector<ObjectExemplar*> Held(const ObjectModel& model) {
  // The pointers are borrowed: one is valid just as long as the model keeps its exemplar. Tests
  // compare a dropped one by address without following it.
  std::vector<ObjectExemplar*> held;
  for (const auto& exemplar : model.exemplars()) held.push_back(exemplar.get());
  return held;
}

class ObjectModelTest : public testing::Test {
 protected:
  ObjectModelTest() : image_(16, 16) {
    for (int i = 0; i < image_.data_size(); ++i) {
      image_.data()[i] = static_cast<unsigned char>((i * 53) % 251);
    }
  }

  // An exemplar whose patch is +magnitude everywhere except -magnitude in
  // its first `flipped` samples: its correlation with the all-(+1) patch is
  // magnitude (121 - 2 flipped) / 121.
  ObjectExemplar* Exemplar(bool confirmed, int flipped,
                           float magnitude = 1.0f) {
    // The box lies inside the 16 x 16 image, and the loop below overwrites whatever the
    // constructor put in the patch, so the image has no influence on the correlations. The caller
    // owns the result until it passes it through Owned.
    ObjectExemplar* e = new ObjectExemplar(image_, BoundingBox(1, 1, 12, 12),
                                           confirmed, {});
    for (int i = 0; i < e->patch_.data_size(); ++i) {
      e->patch_.data()[i] = i < flipped ? -magnitude : magnitude;
    }
    return e;
  }

  Image<unsigned char> image_;
};

TEST_F(ObjectModelTest, EmptyModelCorrelatesPerfectly) {
  ObjectModel model;
  std::unique_ptr<ObjectExemplar> probe(Exemplar(true, 30));
  // The 5s would expose an output the call left unwritten. With nothing to average, the mean comes
  // back as 0 and the other two as the ends of the correlation range.
  float mean = 5, min = 5, max = 5;
  model.ComputeCorrelationWithModel(probe->patch_, &mean, &min, &max);
  EXPECT_EQ(mean, 0.0f);
  EXPECT_EQ(min, -1.0f);
  EXPECT_EQ(max, 1.0f);
}

TEST_F(ObjectModelTest, CorrelationMeanLowestAndHighestOverTheExemplars) {
  ObjectModel model;
  model.MaybeAddExample(Owned(Exemplar(true, 0)));
  // Correlates 61 / 121, about 0.504, with the first. That is too little for an unconfirmed
  // exemplar to be adopted, but a confirmed one is added regardless.
  model.MaybeAddExample(Owned(Exemplar(true, 30)));
  ASSERT_EQ(model.exemplars().size(), 2u);
  std::unique_ptr<ObjectExemplar> probe(Exemplar(true, 10));
  float mean, min, max;
  model.ComputeCorrelationWithModel(probe->patch_, &mean, &min, &max);
  // Against the first: 101 / 121; against the second: (10 - 20 + 91) / 121.
  EXPECT_NEAR(max, 101.0f / 121.0f, 1e-6f);
  EXPECT_NEAR(min, 81.0f / 121.0f, 1e-6f);
  EXPECT_NEAR(mean, 91.0f / 121.0f, 1e-6f);
}

TEST_F(ObjectModelTest, ThreeConfirmedExemplarsKeepTheSecondAndThird) {
  ObjectModel model;
  // Identical patches correlate at 1, which would bar an unconfirmed exemplar but does not bar a
  // confirmed one. The third pushes out the oldest, leaving two.
  ObjectExemplar* first = Exemplar(true, 0);
  ObjectExemplar* second = Exemplar(true, 0);
  ObjectExemplar* third = Exemplar(true, 0);
  CapturedLog log;
  model.MaybeAddExample(Owned(first));
  model.MaybeAddExample(Owned(second));
  EXPECT_TRUE(log.lines().empty());
  model.MaybeAddExample(Owned(third));
  EXPECT_EQ(Held(model), (std::vector<ObjectExemplar*>{second, third}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{kDeletingLine});
}

TEST_F(ObjectModelTest, UnconfirmedExemplarIsAdoptedOnlyWhenSimilarButNotSame) {
  // A candidate with k flips correlates magnitude (121 - 2k) / 121 with the reference: k = 15
  // gives 91 / 121 = 0.752 and is adopted, k = 16 gives 89 / 121 = 0.736 and is not. The lower
  // bound 0.75 is itself accepted; the upper cutoff lies somewhere between 0.985 and 0.995.
  struct Case {
    const char* name;
    int flipped;
    float magnitude;
    bool adopted;
  } cases[] = {
      {"1.0, adds nothing", 0, 1.0f, false},
      {"0.995", 0, 0.995f, false},
      {"0.985", 0, 0.985f, true},
      {"0.983", 1, 1.0f, true},
      {"0.901", 6, 1.0f, true},
      {"0.752", 15, 1.0f, true},
      {"exactly 0.75", 0, 0.75f, true},  // 121 x 0.75 sums exactly
      {"0.7499, another object", 0, 0.7499f, false},
      {"0.736", 16, 1.0f, false},
      {"-1", 121, 1.0f, false},
  };
  for (const Case& c : cases) {
    ObjectModel model;
    ObjectExemplar* reference = Exemplar(true, 0);
    model.MaybeAddExample(Owned(reference));
    ObjectExemplar* candidate = Exemplar(false, c.flipped, c.magnitude);
    CapturedLog log;
    model.MaybeAddExample(Owned(candidate));
    // A refused candidate leaves no log line, since it was not in the model to be deleted.
    EXPECT_TRUE(log.lines().empty()) << c.name;
    if (c.adopted) {
      EXPECT_EQ(Held(model),
                (std::vector<ObjectExemplar*>{reference, candidate}))
          << c.name;
    } else {
      EXPECT_EQ(Held(model), std::vector<ObjectExemplar*>{reference})
          << c.name;
    }
  }
}

TEST_F(ObjectModelTest, UnconfirmedExemplarOfferedToAnEmptyModelIsDropped) {
  ObjectModel model;
  CapturedLog log;
  // With nothing to resemble, an unconfirmed exemplar cannot start a model; a confirmed one has to
  // come first.
  model.MaybeAddExample(Owned(Exemplar(false, 6)));
  EXPECT_TRUE(model.exemplars().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ObjectModelTest, UnconfirmedExemplarGoesFirstOtherwiseTheOldest) {
  ObjectModel model;
  ObjectExemplar* confirmed = Exemplar(true, 0);
  ObjectExemplar* unconfirmed = Exemplar(false, 6);
  model.MaybeAddExample(Owned(confirmed));
  model.MaybeAddExample(Owned(unconfirmed));
  ASSERT_EQ(model.exemplars().size(), 2u);

  // The unconfirmed exemplar is dropped though the confirmed one is older.
  ObjectExemplar* newer = Exemplar(true, 2);
  {
    CapturedLog log;
    model.MaybeAddExample(Owned(newer));
    EXPECT_EQ(log.lines(), std::vector<std::string>{kDeletingLine});
  }
  EXPECT_EQ(Held(model),
            (std::vector<ObjectExemplar*>{confirmed, newer}));

  // With both confirmed, an adopted unconfirmed exemplar replaces the oldest.
  ObjectExemplar* tentative = Exemplar(false, 4);
  model.MaybeAddExample(Owned(tentative));
  EXPECT_EQ(Held(model),
            (std::vector<ObjectExemplar*>{newer, tentative}));
}

TEST_F(ObjectModelTest, ConfirmAndDeleteUnconfirmedExemplars) {
  ObjectModel model;
  ObjectExemplar* confirmed = Exemplar(true, 0);
  model.MaybeAddExample(Owned(confirmed));
  model.MaybeAddExample(Owned(Exemplar(false, 6)));
  ASSERT_EQ(model.exemplars().size(), 2u);
  {
    CapturedLog log;
    model.DeleteUnconfirmedExamples();
    EXPECT_EQ(log.lines(), std::vector<std::string>{kDeletingLine});
  }
  EXPECT_EQ(Held(model), std::vector<ObjectExemplar*>{confirmed});

  ObjectExemplar* tentative = Exemplar(false, 6);
  model.MaybeAddExample(Owned(tentative));
  model.ConfirmAllExamples();
  EXPECT_TRUE(tentative->confirmed_);
  {
    CapturedLog log;
    model.DeleteUnconfirmedExamples();
    // Passing false spares confirmed exemplars, so here nothing is deleted and the call reports
    // that. Passing true, further down, lets the oldest go although it is confirmed.
    EXPECT_FALSE(model.DeleteOneExample(false));
    EXPECT_TRUE(log.lines().empty());
  }
  EXPECT_EQ(Held(model),
            (std::vector<ObjectExemplar*>{confirmed, tentative}));

  CapturedLog log;
  EXPECT_TRUE(model.DeleteOneExample(true));
  EXPECT_EQ(Held(model), std::vector<ObjectExemplar*>{tentative});
  EXPECT_EQ(log.lines(), std::vector<std::string>{kDeletingLine});
}

TEST_F(ObjectModelTest, DeleteUnconfirmedRemovesEveryOne) {
  // Two unconfirmed exemplars can only sit together after a confirmation
  // is withdrawn by hand; all of them go, one log line each.
  ObjectModel model;
  model.MaybeAddExample(Owned(Exemplar(true, 0)));
  model.MaybeAddExample(Owned(Exemplar(true, 1)));
  // The const reference protects the owning pointer, not the exemplar behind it, so the flag can
  // be changed in place.
  for (const auto& e : model.exemplars()) e->confirmed_ = false;
  CapturedLog log;
  model.DeleteUnconfirmedExamples();
  EXPECT_TRUE(model.exemplars().empty());
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{kDeletingLine, kDeletingLine}));
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
