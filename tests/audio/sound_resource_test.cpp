// The sound loader: extension order, archives before loose files, a miss that
// keeps the sound, and a found sound that outlives the lookup's stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_resource.h"
#include "pack/pack_storage.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

namespace fs = std::filesystem;

// One sound per place, told apart by its sample rate.
struct Place {
  bool archive;
  std::string name;
  int rate;
};

class SoundResource : public testing::Test {
protected:
  // Each placing starts from an empty store.
  void place(const std::vector<Place>& files) {
    store_.Restart();
    std::vector<test::ResourceFile> placed;
    for (const Place& p : files) placed.push_back({p.archive, p.name, ogg_at(p.rate)});
    test::place_resources("sound/bgm", placed);
  }

  static std::string ogg_at(int rate) { return test::make_ogg({1, rate, 2000, {}}); }

  test::Units store_{kResourceStoreUnit};

  // The rate of the sound found, 0 for a miss.
  int found_rate(const char* name) {
    Sound sound;
    if (!load_sound_resource(sound, "sound/bgm", name)) return 0;
    sound.Prepare();
    return sound.Rate();
  }
};

TEST_F(SoundResource, OggFirstThenTheBareNameArchivesBeforeLooseFiles) {
  struct Case {
    const char* what;
    std::vector<Place> files;
    const char* name;
    int rate;
  };
  const std::vector<Case> cases = {
      {"ogg before bare", {{false, "m", 8000}, {false, "m.ogg", 11025}}, "m", 11025},
      {"bare alone", {{false, "m", 8000}}, "m", 8000},
      {"archive before loose", {{false, "m.ogg", 8000}, {true, "m.ogg", 22050}}, "m", 22050},
      {"loose ogg before archived bare", {{true, "m", 8000}, {false, "m.ogg", 11025}}, "m", 11025},
      {"own extension alone", {{false, "m.wav.ogg", 8000}, {false, "m.wav", 11025}}, "m.wav", 11025},
      {"nothing", {{false, "other.ogg", 8000}}, "m", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("loose");
    place(c.files);
    EXPECT_EQ(found_rate(c.name), c.rate);
  }
}

TEST_F(SoundResource, AMissKeepsTheSoundAndAHitOutlivesTheLookup) {
  place({{true, "packed.ogg", 22050}, {false, "loose.ogg", 11025}});
  const std::string packed = ogg_at(22050);
  const std::string loose = ogg_at(11025);

  for (const char* name : {"packed", "loose"}) {
    SCOPED_TRACE(name);
    Sound sound;
    ASSERT_TRUE(load_sound_resource(sound, "sound/bgm", name));
    // The lookup's stream is gone; the sound still decodes its data.
    sound.Prepare();
    test::Decoded ref = test::reference_decode(std::string(name) == "packed" ? packed : loose);
    std::string pcm(ref.pcm.size(), '\0');
    EXPECT_TRUE(sound.Read(pcm.data(), static_cast<int32_t>(pcm.size()), false));
    EXPECT_TRUE(pcm == ref.pcm);

    EXPECT_FALSE(load_sound_resource(sound, "sound/bgm", "missing"));
    EXPECT_FALSE(sound.loader.empty());
    EXPECT_EQ(sound.Rate(), ref.rate);
  }
}

TEST_F(SoundResource, DataThatIsNotOggLoadsAndFailsAtFirstPlay) {
  fs::create_directories("loose/sound/bgm");
  test::write_file("loose/sound/bgm/noise.ogg", "this is no Ogg Vorbis data");
  resource_store().AddDirectory("loose");
  Sound sound;
  ASSERT_TRUE(load_sound_resource(sound, "sound/bgm", "noise"));
  try {
    sound.Prepare();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The resource lookup names the sound, so the failure says which and why.
    EXPECT_STREQ(e.what(), "sound/bgm/noise: not Ogg Vorbis; not played");
  }
}

}  // namespace
