// Font files that are not what fontconfig says they are, as Debian's
// alternatives link after another Japanese font package turned it: a link
// to IPA P Gothic (proportional) that fontconfig is told at scan time is
// "IPAGothic", in a folder before the system's fonts, so that fontconfig
// offers it first for that family.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/freetype/freetype_font.h"
#include "tests/platform/font_description.h"
#include "tests/support/temp_dir.h"

using test::described;

namespace {

class FontClaims : public testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempDir;
    FontMatch proportional;
    ASSERT_TRUE(match_font(described("IPAPGothic"), proportional));
    ASSERT_EQ(std::filesystem::path(proportional.file).filename(), "ipagp.ttf");
    liar_ = folder_->file("japanese-gothic.ttf");
    std::filesystem::create_symlink(proportional.file, liar_);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void TearDown() override {
    FcConfig* system = FcInitLoadConfigAndFonts();
    FcConfigSetCurrent(system);
    FcConfigDestroy(system);
  }

  // The system's configuration behind the liar's folder; fonts whose file
  // names are in `rejected` are left out, as if not installed.
  void Configure(const std::vector<std::string>& rejected) {
    std::string text = "<?xml version=\"1.0\"?><fontconfig><dir>" + folder_->path() + "</dir><cachedir>" +
                       folder_->path() + "/cache</cachedir>"
                       "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
                       "<match target=\"scan\"><test name=\"file\"><string>" + liar_ +
                       "</string></test><edit name=\"family\" mode=\"assign\" binding=\"same\">"
                       "<string>IPAGothic</string></edit></match><selectfont><rejectfont>";
    for (const std::string& name : rejected) text += "<glob>*/" + name + "</glob>";
    text += "</rejectfont></selectfont></fontconfig>";
    FcInit();
    FcConfig* config = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config));
    ASSERT_TRUE(FcConfigSetCurrent(config));
    FcConfigDestroy(config);  // the current configuration holds its own reference
  }

  // The file fontconfig itself picks for the family.
  static std::string fontconfig_choice(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string out = match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch
                          ? reinterpret_cast<const char*>(file) : "";
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return out;
  }

  struct Case {
    const char* face;  // CP932
    std::string file;  // the real file opened, after any links; or a whole path
    const char* family;
  };
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      FontMatch match;
      ASSERT_TRUE(match_font(described(c.face), match)) << c.face;
      if (c.file[0] == '/') {
        EXPECT_EQ(match.file, c.file) << c.face;
      }
      else EXPECT_EQ(std::filesystem::canonical(match.file).filename(), c.file) << c.face << ": " << match.file;
      EXPECT_EQ(match.family, c.family) << c.face;
    }
  }

  static inline test::TempDir* folder_ = nullptr;
  static inline std::string liar_;
};

TEST_F(FontClaims, AFaceIsTheFileWhoseOwnNameItIs) {
  Configure({});
  ASSERT_EQ(fontconfig_choice("IPAGothic"), liar_) << "the fixture no longer misleads fontconfig";
  Expect({
      {"IPAGothic", "ipag.ttf", "IPAGothic"},
      {"ＭＳ ゴシック", "ipag.ttf", "IPAGothic"},
      {"MS Gothic", "ipag.ttf", "IPAGothic"},
      {"", "ipag.ttf", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "ipagp.ttf", "IPAPGothic"},
      {"ＭＳ 明朝", "ipam.ttf", "IPAMincho"},
      {"No Such Face", "ipag.ttf", "IPAGothic"},
  });
}

// Without a true IPAGothic, IPAMincho stands in; without either, what
// fontconfig offers for the face.
TEST_F(FontClaims, StandInsComeInAFixedOrder) {
  Configure({"ipag.ttf", "fonts-japanese-gothic.ttf"});
  Expect({
      {"IPAGothic", "ipam.ttf", "IPAMincho"},
      {"No Such Face", "ipam.ttf", "IPAMincho"},
      {"ＭＳ Ｐゴシック", "ipagp.ttf", "IPAPGothic"},
  });
  Configure({"ipag.ttf", "fonts-japanese-gothic.ttf", "ipam.ttf", "fonts-japanese-mincho.ttf"});
  Expect({{"IPAGothic", liar_, "IPAGothic"}});
}

}  // namespace
