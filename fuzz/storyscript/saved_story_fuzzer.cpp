// A save block from the fuzzer is loaded into a fixed story of pages with
// tags, subroutines and calls, and the story runs on for a bounded number
// of steps: the page before the loaded command shows again, saves are taken
// while it does and loaded back. The first byte is the step at which the
// story is saved and loaded once more. Errors are fine; crashes, hangs and
// unbounded allocations are not.
//   TAVI_SAVED_STORY_SEEDS=DIR saved_story  writes the seed saves to DIR.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/memory_stream.h"
#include "fuzz/storyscript/story_host.h"
#include "fuzz/work_folder.h"
#include "storyscript/script.h"

namespace {

const std::map<std::string, std::string>& story() {
  static const std::map<std::string, std::string> scripts = {
      {"start",
       "?a = 0\n"
       ".loop\n"
       "Hello [say hi] there[save]\n"
       "Save me[say x if a]\n"
       "\n"
       "plain page\n"
       "\n"
       "?a = a + 1\n"
       ".gosub s\n"
       ".call other#back\n"
       ".say never\n"
       "#back\n"
       ".break if a > 2\n"
       ".end\n"
       ".load other\n"
       ".sub s\n"
       "[say in]sub [save]page\n"
       ".end\n"},
      {"other",
       "?b = b + 1\n"
       ".call other if b < 3\n"
       "Other [save]page[say o]\n"
       "\n"
       "#back\n"
       ".say back\n"},
  };
  return scripts;
}

class Host : public Script {
public:
  void LoadSource(const char* name, Buffer& out) override {
    const auto it = story().find(name);
    if (it == story().end()) throw std::runtime_error("no script");
    out.Create(static_cast<int32_t>(it->second.size()) + 1);
    std::memcpy(out.Data(), it->second.c_str(), it->second.size() + 1);
  }
  bool FindConstant(const std::string&, int32_t&) override { return false; }
  bool VarID(const std::string& name, uint32_t& id) override {
    if (name.size() != 1) return false;
    id = static_cast<uint8_t>(name[0]);
    return true;
  }
  void SetVariable(uint32_t id, int32_t value) override { cells[id % 256] = value; }
  int32_t GetVariable(uint32_t id) override { return cells[id % 256]; }

  int32_t cells[256] = {};
  // The last save the story took, and how many it took.
  std::string saved;
  int saves = 0;
};

Host* running = nullptr;

// The text, tag and mode commands: "[save]" and a text starting "Save"
// save the story, the second during the page shown again after a load.
class Words : public fuzz::WordsCommand {
public:
  void Execute(Instance& instance, Param& param) override {
    const std::string& first = param.Get(Text{"0"});
    if (running && (first == "save" || first.rfind("Save", 0) == 0)) {
      buffer_io out;
      running->Save(out);
      running->saved.assign(out.bytes().begin(), out.bytes().end());
      ++running->saves;
    }
    instance.SetResult(static_cast<int32_t>(first.size()));
  }
};

void setup() { fuzz::register_story_commands<Words>(); }

// Loads a save; false when refused.
bool load(Host& host, const std::string& save) {
  memory_in in(save.data(), static_cast<int32_t>(save.size()));
  try {
    host.Load(in);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Steps the story; at step `reload` it is saved and loaded again, and every
// save the story takes itself is loaded at the next step.
void run(Host& host, uint32_t reload, int steps) {
  for (int step = 0; step < steps && !host.instances.empty(); ++step) {
    if (step == static_cast<int>(reload)) {
      buffer_io saved;
      host.Save(saved);
      if (!load(host, std::string(saved.bytes().begin(), saved.bytes().end()))) std::abort();  // what it saves, it loads
    }
    const int before = host.saves;
    try {
      host.Step();
    } catch (const std::exception&) {
      return;
    }
    if (host.saves != before && !load(host, std::string(host.saved))) std::abort();
  }
}

// The seeds: saves taken after each step of the story, and saves taken
// while the page shows again after loading one of them.
void write_seeds(const char* folder) {
  setup();
  int n = 0;
  const auto write = [&](uint8_t reload, const buffer_io& save) {
    std::ofstream out(std::string(folder) + "/save_" + std::to_string(n++), std::ios::binary);
    out.put(static_cast<char>(reload));
    out.write(reinterpret_cast<const char*>(save.bytes().data()), static_cast<std::streamsize>(save.bytes().size()));
  };
  for (int at : {0, 3, 5, 9, 14, 22, 30}) {
    Host host;
    running = &host;
    host.Jump("start");
    for (int i = 0; i < at; ++i) host.Step();
    buffer_io saved;
    host.Save(saved);
    write(static_cast<uint8_t>(at % 4), saved);
    // Loaded, then saved while the page before the loaded command shows.
    for (int replayed = 1; replayed <= 2; ++replayed) {
      Host again;
      running = &again;
      saved.seek(0);
      again.Load(saved);
      for (int i = 0; i < replayed; ++i) again.Step();
      buffer_io during;
      again.Save(during);
      write(static_cast<uint8_t>(replayed), during);
    }
  }
  running = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("TAVI_SAVED_STORY_SEEDS")) {
    write_seeds(folder);
    std::exit(0);
  }
  fuzz::enter_work_folder("saved-story-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size < 1 || size > 1 << 16) return 0;
  Host host;
  running = &host;
  memory_in in(data + 1, static_cast<int32_t>(size - 1));
  try {
    host.Load(in);
    run(host, data[0], 400);
  } catch (const std::exception&) {
  }
  running = nullptr;
  return 0;
}
