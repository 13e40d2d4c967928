// Lookups by folder and name (hit and miss) beside one pread of the same
// blocks, descrambling speed against memcpy, opening an archive with 100k entries, and lookups through the
// resource store.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "pack/pack_hash.h"
#include "pack/pack_loader.h"
#include "pack/pack_storage.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

// Made once on first use; main deletes its contents after the benchmarks finish.
const std::string& bench_dir() {
  static const test::TempDir dir;
  return dir.path();
}

std::string entry_name(int i) { return "entry" + std::to_string(i) + ".png"; }

// folders x per_folder entries of entry_size bytes each.
std::string make_archive(const char* file, int folders, int per_folder, size_t entry_size) {
  // Each entry's content is entry_size copies of 'x'. Folders are named folder0, folder1 and so
  // on, each holding entry0.png up to the entry for per_folder - 1.
  test::PackSpec spec;
  for (int f = 0; f < folders; ++f) {
    test::PackFolderSpec folder{"folder" + std::to_string(f), {}};
    for (int i = 0; i < per_folder; ++i) folder.entries.push_back({entry_name(i), std::string(entry_size, 'x')});
    spec.folders.push_back(std::move(folder));
  }
  const std::string path = bench_dir() + "/" + file;
  test::write_pack(path, spec);
  return path;
}

// Lookups in folder3 of an archive of 10 folders x 1000 entries.
void Find(benchmark::State& state, const std::string& path, const std::string& stem) {
  PackLoader loader;
  // If the archive does not open, the run is marked skipped and the timed loop below runs no
  // iterations.
  if (!loader.Open(path.c_str(), test::pack_test_key)) state.SkipWithError("open failed");
  std::vector<std::string> names;
  // i * 7 % 1000 visits each of the 1000 indices once, since 7 and 1000 share no factor, in steps
  // that scatter successive lookups: 0, 7, ..., 994, then 1, 8. With the stem entry every name is
  // in folder3; with missing, none is.
  for (int i = 0; i < 1000; ++i) names.push_back(stem + std::to_string(i * 7 % 1000) + ".png");
  size_t i = 0;
  for (auto _ : state) {
    // A fresh Buffer each lookup, so whatever Find allocates for the entry is part of the timing.
    Buffer out;
    bool found = loader.Find("folder3", names[i++ % names.size()].c_str(), out);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindHit(benchmark::State& state) {
  // The static builds the archive once, from the argument of the first run, which is 256 bytes an
  // entry here.
  static const std::string path = make_archive("hit.dat", 10, 1000, static_cast<size_t>(state.range(0)));
  Find(state, path, "entry");
}
BENCHMARK(BM_FindHit)->Arg(256);

// The yardstick for a hit: one pread of the same blocks (head and payload)
// into a buffer kept from call to call, with nothing looked up or decoded.
void BM_PreadHit(benchmark::State& state) {
  static const std::string path = make_archive("pread.dat", 10, 1000, static_cast<size_t>(state.range(0)));
  PackLoader loader;
  if (!loader.Open(path.c_str(), test::pack_test_key)) state.SkipWithError("open failed");
  // The index is keyed by pack_name_hash under the checked key: first the folder, then the entry.
  // at throws on an absent name, but every name here is one make_archive wrote, taken in the same
  // order Find uses.
  const uint32_t key = pack_key_check(test::pack_test_key);
  const auto& folder = loader.index().at(pack_name_hash(key, "folder3"));
  std::vector<PackLoader::Entry> blocks;
  for (int i = 0; i < 1000; ++i)
    blocks.push_back(folder.at(pack_name_hash(key, ("entry" + std::to_string(i * 7 % 1000) + ".png").c_str())));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Room for the 8-byte head plus a payload of the argument's size, 264 bytes for Arg 256; each
  // pread below reads 8 + block.length into it.
  std::vector<uint8_t> bytes(8 + static_cast<size_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    const PackLoader::Entry& block = blocks[i++ % blocks.size()];
    // pread reads at the entry's offset with no seek in between, and its result only feeds
    // DoNotOptimize.
    ssize_t got = pread(fd, bytes.data(), 8 + size_t{block.length}, static_cast<off_t>(block.offset));
    benchmark::DoNotOptimize(got);
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreadHit)->Arg(256);

void BM_FindMiss(benchmark::State& state) {
  static const std::string path = make_archive("miss.dat", 10, 1000, 16);
  Find(state, path, "missing");
}
BENCHMARK(BM_FindMiss);

void BM_Descramble(benchmark::State& state) {
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  Buffer in(static_cast<int32_t>(size)), out(static_cast<int32_t>(size));
  for (uint32_t i = 0; i < size; ++i) in.Data()[i] = static_cast<uint8_t>(i * 131);
  for (auto _ : state) {
    // The seed is made anew each pass, so every pass descrambles the same input from the same
    // start and also pays for pack_seed.
    uint64_t seed = pack_seed(0x12345678u);
    pack_descramble(out.Data(), in.Data(), size, seed);
    benchmark::DoNotOptimize(out.Data());
    benchmark::DoNotOptimize(seed);
  }
  // Bytes per second over the 1 MiB block, for comparison with BM_Memcpy on the same size.
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Descramble)->Arg(1 << 20);

// The yardstick for descrambling: a plain copy of the same bytes.
void BM_Memcpy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  Buffer in(static_cast<int32_t>(size)), out(static_cast<int32_t>(size));
  for (size_t i = 0; i < size; ++i) in.Data()[i] = static_cast<uint8_t>(i * 131);
  for (auto _ : state) {
    std::memcpy(out.Data(), in.Data(), size);
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Memcpy)->Arg(1 << 20);

void BM_Open100k(benchmark::State& state) {
  // 100 folders of 1000 empty entries, 100,000 in all, so items per second counts entries indexed
  // per second.
  static const std::string path = make_archive("100k.dat", 100, 1000, 0);
  for (auto _ : state) {
    // A new loader each pass, so every Open reads the whole index again, and its teardown is timed
    // too.
    PackLoader loader;
    bool ok = loader.Open(path.c_str(), test::pack_test_key);
    if (!ok) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Open100k)->Unit(benchmark::kMillisecond);

// The lookup games make: three archives, then a loose folder, for a name
// tried with "png", "jpg" and bare. The store is main's, filled once.
void BM_OpenResource(benchmark::State& state) {
  // Fills main's resource store once: three archives of 10 x 1000 entries of 256 bytes, then a
  // loose folder holding an empty folder3, so that source has the folder but no files.
  static const bool ready = [] {
    for (const char* file : {"store1.dat", "store2.dat", "store3.dat"}) {
      const std::string path = make_archive(file, 10, 1000, 256);
      resource_store().AddPack(path.c_str(), test::pack_test_key);
    }
    std::filesystem::create_directories(bench_dir() + "/loose/folder3");
    resource_store().AddDirectory((bench_dir() + "/loose").c_str());
    return true;
  }();
  benchmark::DoNotOptimize(ready);
  const bool hit = state.range(0) != 0;
  const strings extensions = {"png", "jpg"};
  std::vector<std::string> names;
  // Names carry no extension, and open_resource gets png and jpg to try. A hit name's entryN.png
  // exists in folder3 of each archive; a miss name matches nothing.
  for (int i = 0; i < 1000; ++i) names.push_back(hit ? "entry" + std::to_string(i) : "missing" + std::to_string(i));
  size_t i = 0;
  for (auto _ : state) {
    pack_in in;
    bool found = open_resource(in, "folder3", names[i++ % names.size()].c_str(), extensions);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(hit ? "hit" : "miss");
}
BENCHMARK(BM_OpenResource)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    // The store's unit lives only within these braces. It is therefore torn down after the
    // benchmarks and before the archive files it opened are deleted below.
    test::Units store({kResourceStoreUnit});
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  // Deletes the archives and the loose folder made during the run.
  std::filesystem::remove_all(bench_dir());
  return 0;
}
