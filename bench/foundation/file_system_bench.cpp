// What a name lookup costs in a folder of 10,000 files: a name missing under
// its exact spelling is looked up ignoring case (and under its CP932 bytes),
// as every .call into a big script folder does on a miss. Then the folders
// whose listing is not kept: past the bound, changed just now, and more
// folders in turn than are kept.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kFiles = 10000;

// The folder, made once for every benchmark of the run.
const test::TempDir& big_folder() {
  static const test::TempDir* dir = [] {
    auto* made = new test::TempDir;
    for (int i = 0; i < kFiles; ++i) test::write_file(made->file("scene" + std::to_string(i) + ".txt"), "; scene\n");
    return made;
  }();
  return *dir;
}

// A name that is in no case: the whole folder is asked each time.
void BM_MissingName(benchmark::State& state) {
  const std::string name = big_folder().path() + "/nothing.txt";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_MissingName)->Unit(benchmark::kMicrosecond);

// A name in other case than on disk, as a Windows game writes it.
void BM_NameInOtherCase(benchmark::State& state) {
  const std::string name = big_folder().path() + "/SCENE4321.TXT";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_NameInOtherCase)->Unit(benchmark::kMicrosecond);

// A name that is there as given: no listing at all.
void BM_ExactName(benchmark::State& state) {
  const std::string name = big_folder().path() + "/scene4321.txt";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_ExactName)->Unit(benchmark::kMicrosecond);

// A folder of count files named by name(i), made once per name pattern.
const test::TempDir& folder_of(int count, const char* tag, std::string (*name)(int)) {
  static std::vector<std::pair<std::string, const test::TempDir*>> made;
  for (const auto& [t, dir] : made)
    if (t == tag) return *dir;
  auto* dir = new test::TempDir;
  for (int i = 0; i < count; ++i) symlink("/dev/null", dir->file(name(i)).c_str());
  made.emplace_back(tag, dir);
  return *dir;
}

std::string short_name(int i) { return "f" + std::to_string(i); }
// 第一章 in CP932 and a number: names unpacked from a Windows archive.
std::string kanji_name(int i) { return "\x91\xE6\x88\xEA\x8F\xCD" + std::to_string(i) + ".txt"; }

// Past the most entries kept: listed on every miss.
void BM_MissingNameIn60000(benchmark::State& state) {
  const std::string name = folder_of(60000, "big", short_name).path() + "/nothing";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_MissingNameIn60000)->Unit(benchmark::kMillisecond);

// 60,000 names in CP932, each with its reading.
void BM_MissingNameIn60000Kanji(benchmark::State& state) {
  const std::string name = folder_of(60000, "kanji", kanji_name).path() + "/nothing";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_MissingNameIn60000Kanji)->Unit(benchmark::kMillisecond);

// A folder changed just now (its time touched before each lookup) is not
// kept: 10,000 names listed every time.
void BM_MissingNameInAChangingFolder(benchmark::State& state) {
  const std::string folder = big_folder().path();
  const std::string name = folder + "/nothing.txt";
  for (auto _ : state) {
    utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);
    benchmark::DoNotOptimize(file_exists(name));
  }
}
BENCHMARK(BM_MissingNameInAChangingFolder)->Unit(benchmark::kMicrosecond);

// Nine folders of 10,000 names asked in turn: one more than are kept, so
// each lookup evicts the one asked next.
void BM_MissingNameInNineFoldersInTurn(benchmark::State& state) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    static const char* tags[] = {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"};
    for (const char* tag : tags)
      list.push_back(folder_of(10000, tag, [](int i) { return "scene" + std::to_string(i) + ".txt"; }).path() +
                     "/nothing.txt");
    sleep(1);  // past the time's tick, so each folder could be kept
    return list;
  }();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(file_exists(names[next]));
    next = (next + 1) % names.size();
  }
}
BENCHMARK(BM_MissingNameInNineFoldersInTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
