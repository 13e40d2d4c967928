// The lazily realised font: when it is made anew, what its description
// holds, and how a failure leaves it.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/log_lines.h"
#include "tests/support/fake_font.h"

namespace {

struct FontTest : testing::Test {
  test::FakeFontEngine engine;
  test::ScopedFontEngine installed{&engine};
};

// The engine's creation count traces when the font is rebuilt. The first Face makes it (1).
// Setting the same face again adds nothing. A new face makes it anew (2). A field written straight
// into description is not noticed (still 2) until Release (3).
TEST_F(FontTest, IsMadeOnFirstUseAndAgainOnlyAfterAChange) {
  Font font;
  EXPECT_FALSE(font.Realised());
  EXPECT_EQ(engine.created, 0);
  font.SetFace("IPAGothic");
  font.Face();
  font.SetFace("IPAGothic");  // the same face: nothing changes
  font.Face();
  EXPECT_EQ(engine.created, 1);
  font.SetFace("IPAMincho");
  font.Face();
  EXPECT_EQ(engine.created, 2);
  font.description.height = -24;
  font.Face();  // a field written directly counts only after Release
  EXPECT_EQ(engine.created, 2);
  font.Release();
  font.Face();
  ASSERT_EQ(engine.created, 3);
  // The third description keeps both the direct write and the face set before it, so Release drops
  // the realised face but not the description.
  EXPECT_EQ(engine.descriptions[2].height, -24);
  EXPECT_STREQ(engine.descriptions[2].face_name, "IPAMincho");
}

// A default Font is realised with an empty face, character set 0 and height 0. Only a SetFace with
// a different name switches the set to kDefaultCharSet.
TEST_F(FontTest, UnsetFaceIsEmptyWithCharacterSetZeroAndAFaceSetsTheDefaultSet) {
  Font font;
  font.Face();
  EXPECT_STREQ(engine.descriptions[0].face_name, "");
  EXPECT_EQ(engine.descriptions[0].char_set, 0);
  EXPECT_EQ(engine.descriptions[0].height, 0);
  font.SetFace("");  // equal to the empty name: the set stays 0
  EXPECT_EQ(font.description.char_set, 0);
  font.SetFace("ＭＳ ゴシック");
  EXPECT_EQ(font.description.char_set, kDefaultCharSet);
}

// The 36-byte name is stored as its first 31 bytes. Setting the full name, or its 32-byte prefix,
// again compares equal to the stored face, so the engine is asked only once.
TEST_F(FontTest, LongFaceIsCutTo31BytesAndStillCountsAsTheSameFace) {
  const std::string name = "0123456789abcdefghijklmnopqrstuvwxyz";  // 36 bytes
  Font font;
  font.SetFace(name.c_str());
  EXPECT_EQ(std::string(font.description.face_name), name.substr(0, 31));
  font.Face();
  font.SetFace(name.c_str());
  font.SetFace(name.substr(0, 32).c_str());
  font.Face();
  EXPECT_EQ(engine.created, 1);
}

// With create_error set, Face throws, the font stays unrealised and exactly one message naming the
// failing operator is logged. Once the error is cleared, the next Face succeeds, so a failure is
// not remembered.
TEST_F(FontTest, FailureIsTheWindowsErrorAndTheNextUseTriesAgain) {
  engine.create_error = 7;
  Font font;
  EXPECT_THROW(font.Face(), std::runtime_error);
  EXPECT_FALSE(font.Realised());
  ASSERT_EQ(test::logged_messages().size(), 1u);
  EXPECT_NE(test::logged_messages()[0].find("operator Font::void *"), std::string::npos);
  engine.create_error = 0;
  font.Face();
  EXPECT_TRUE(font.Realised());
}

// A ScopedFontEngine holding nullptr leaves no engine for the lifetime of this test, and Face
// throws.
TEST(FontWithoutEngine, FailsWithTheFontsError) {
  test::ScopedFontEngine none(nullptr);
  Font font;
  EXPECT_THROW(font.Face(), std::runtime_error);
}

}  // namespace
