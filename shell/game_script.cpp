// GameScriptI, the game's script host: sources, constants, names and cells.
#include "shell/game_script.h"

#include <algorithm>

#include "foundation/error.h"
#include "pack/pack_storage.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/missing_script.h"
#include "shell/shell_parts.h"
#include "storyscript/variable_banks.h"

namespace {

// "G" n, "GF" n, "L" n, "LF" n: the first cell and the bank's name map.
struct Address {
  // first is the absolute cell index across all four banks; offset is the number as written after
  // the bank letters.
  int64_t first = 0;
  int64_t offset = 0;
  std::map<std::string, uint32_t>* names = nullptr;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One decimal number reaching the end of the text, sign allowed; false when
// there are no digits, something follows them, or they exceed 32 bits.
bool parse_offset(const std::string& text, size_t at, int64_t& out) {
  while (at < text.size() && is_blank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  size_t digits = at;
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    // Checked after each digit, so a long run of digits fails before the 64-bit value could
    // overflow.
    if (value > 0xFFFFFFFFu) return false;
  }
  if (at == digits || at != text.size()) return false;
  // A sign is accepted here; Declare is what rejects negative offsets.
  out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

using NameMap = std::map<std::string, uint32_t>;

// Each bank spans 1000 cells: G at 0, GF at 1000, L at 2000, LF at 3000. For example, "LF5" reads
// its offset from index 2 and gives first = 5 + 2000 + 1000 = 3005. G and L names share one name
// map; only the two flag banks have maps of their own.
Address parse_address(const std::string& text, NameMap& variables, NameMap& local_flags, NameMap& global_flags) {
  Address address;
  if (text.empty() || (text[0] != 'G' && text[0] != 'L')) fatal_error("アドレス表記が不正");
  const bool local = text[0] == 'L';
  const bool flag = text.size() > 1 && text[1] == 'F';
  if (!parse_offset(text, flag ? 2 : 1, address.offset)) fatal_error("アドレス表記が不正");
  address.first = address.offset + (local ? 2000 : 0) + (flag ? 1000 : 0);
  if (!flag) address.names = &variables;
  else address.names = local ? &local_flags : &global_flags;
  return address;
}

}  // namespace

GameScriptI::~GameScriptI() {
  // Instances may still ask the host while the base tears them down.
  instances.clear();
}

// The resource is looked up as "bin" or "txt". One extra zero byte ends the text, and the caller's
// buffer is swapped only once the whole read is done.
void GameScriptI::LoadSource(const char* name, Buffer& buffer) {
  pack_in in;
  if (!open_resource(in, "script", name, strings{"bin", "txt"})) fatal_error("%s", missing_script_message(name).c_str());
  const int32_t size = in.size();
  Buffer fresh;
  fresh.Create(size + 1);
  in.read(fresh.Data(), size);
  fresh.Data()[size] = 0;
  buffer.Swap(fresh);
}

bool GameScriptI::FindConstant(const std::string& name, int32_t& value) {
  auto found = constants_.find(name);
  if (found == constants_.end()) return false;
  value = found->second;
  return true;
}

bool GameScriptI::VarID(const std::string& name, uint32_t& id) {
  return find_variable_id(name, variable_names_, local_flag_names_, global_flag_names_, id);
}

// Ids at or past kCells are dropped on write and read back as 0.
void GameScriptI::SetVariable(uint32_t id, int32_t value) {
  if (id < kCells) cells_[id] = value;
}

int32_t GameScriptI::GetVariable(uint32_t id) { return id < kCells ? cells_[id] : 0; }

bool GameScriptI::TakesResults() { return !in_restore(); }

void GameScriptI::SetFlag(const std::string& name) {
  // Each flag bank is checked on its own, so a name declared in both sets both cells, and an
  // undeclared name sets none.
  if (auto found = local_flag_names_.find(name); found != local_flag_names_.end()) SetVariable(found->second, 1);
  if (auto found = global_flag_names_.find(name); found != global_flag_names_.end()) SetVariable(found->second, 1);
}

void GameScriptI::ClearLocals() {
  // Only cells 2000 to 3999 (the L and LF banks) are zeroed; the global half keeps its values.
  std::fill(cells_.begin() + kGlobalCells, cells_.end(), 0);
}

// The cell values themselves stay as they are.
void GameScriptI::ClearDeclarations() {
  constants_.clear();
  variable_names_.clear();
  global_flag_names_.clear();
  local_flag_names_.clear();
  cell_names_.clear();
}

// Repeating a constant with the same value is accepted. A different value, or a clash with a G or
// L variable name, is fatal; flag names are not checked here.
void GameScriptI::DefineConstant(const std::string& name, int32_t value) {
  if (variable_names_.count(name)) fatal_error("「%s」は定義済みの識別子", name.c_str());
  auto [slot, added] = constants_.emplace(name, value);
  if (!added && slot->second != value) fatal_error("「%s」は定義済みの識別子", name.c_str());
}

void GameScriptI::Declare(const std::string& text, const strings& names) {
  const Address address = parse_address(text, variable_names_, local_flag_names_, global_flag_names_);
  // All names must fit in the bank's 1000 cells. For example, "G998" with three names gives 998 +
  // 3 = 1001 > 1000, which is fatal.
  if (address.offset < 0 || address.offset + static_cast<int64_t>(names.size()) > 1000)
    fatal_error("配置アドレスが範囲外");
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const uint32_t cell = static_cast<uint32_t>(address.first) + static_cast<uint32_t>(i);
    if (constants_.count(name)) fatal_error("「%s」は定義済みの識別子", name.c_str());
    // Redeclaring a name on the very cell it already has is skipped; any other cell for it is
    // fatal.
    if (auto found = address.names->find(name); found != address.names->end()) {
      if (found->second == cell) continue;
      fatal_error("「%s」は定義済みの識別子", name.c_str());
    }
    // cell_names_ is keyed by absolute cell, so a cell already holding any name cannot take a
    // second one.
    if (auto holder = cell_names_.find(cell); holder != cell_names_.end())
      fatal_error("指定アドレスには「%s」が配置済み", holder->second.c_str());
    cell_names_[cell] = name;
    (*address.names)[name] = cell;
  }
}

bool GameScriptI::Declares(const std::string& name) const {
  return constants_.count(name) != 0 || variable_names_.count(name) != 0;
}

std::span<const int32_t> GameScriptI::Cells(Half half) const {
  const std::span<const int32_t> all(cells_);
  return half == Half::kGlobal ? all.first(kGlobalCells) : all.subspan(kGlobalCells);
}

void GameScriptI::StoreCells(Half half, std::span<const int32_t> values) {
  const size_t first = half == Half::kGlobal ? 0 : kGlobalCells;
  // Both halves are 2000 cells, so this clamp serves either half; values past 2000 are dropped.
  const size_t count = std::min<size_t>(values.size(), kCells - kGlobalCells);
  std::copy_n(values.begin(), count, cells_.begin() + first);
}

ShellPart<GameScriptI> make_game_script() { return make_shell_part<GameScriptI>(); }

GameScriptI& game_script() { return shell_part<GameScriptI>(__func__); }

// The constant is tried first, so a flag name that is also a constant reads as the constant.
bool get_variable_by_name(const char* name, int32_t& value) {
  GameScriptI& script = game_script();
  if (script.FindConstant(name, value)) return true;
  uint32_t id = 0;
  if (!script.VarID(name, id)) return false;
  value = script.GetVariable(id);
  return true;
}

bool set_variable_by_name(const char* name, int32_t value) {
  GameScriptI& script = game_script();
  uint32_t id = 0;
  // Constants have no id, so a write to one returns false.
  if (!script.VarID(name, id)) return false;
  script.SetVariable(id, value);
  return true;
}

void access_flag(const char* name) { game_script().SetFlag(name); }
void script_reset() { game_script().ClearLocals(); }

// Calls the script, then repeats story passes until a pass other than kRan comes or a restore has
// begun.
void script_eval(const char* name) {
  GameScriptI& script = game_script();
  // Taken once for the loop, as the main loop takes them once a pass.
  Interaction& interaction = shell_part<Interaction>(__func__);
  GameWindowI& window = main_window();
  script.Call(name);
  for (;;) {
    const StoryPass pass = story_pass(interaction, window, script, false);
    if (pass != StoryPass::kRan || in_restore(interaction)) return;
  }
}

bool is_declared(const char* name) { return game_script().Declares(name); }

// Always true: every failure goes through fatal_error inside Declare instead.
bool declare_variables(const std::string& address, const strings& names) {
  game_script().Declare(address, names);
  return true;
}
