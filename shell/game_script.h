// The game's script host: script sources from the resource store, the named
// constants, the variable names of the four banks and the 4000 variable
// cells the byte code reads and writes by number.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "foundation/text.h"
#include "storyscript/script.h"

class GameScriptI : public Script {
public:
  static constexpr uint32_t kCells = 4000;
  // The save data reads and writes these two halves as raw blocks.
  static constexpr uint32_t kGlobalCells = 2000;

  ~GameScriptI() override;

  void LoadSource(const char* name, Buffer& buffer) override;
  bool FindConstant(const std::string& name, int32_t& value) override;
  bool VarID(const std::string& name, uint32_t& id) override;
  void SetVariable(uint32_t id, int32_t value) override;
  int32_t GetVariable(uint32_t id) override;
  // None while a restore is under way: the calls still running then unwind.
  bool TakesResults() override;

  // Sets the bare name's local and global flag cells, where declared.
  void SetFlag(const std::string& name);
  void ClearLocals();
  // Forgets every constant and declared name, for a host that compiles one
  // unrelated story after another.
  void ClearDeclarations();
  void DefineConstant(const std::string& name, int32_t value);
  // Places names on consecutive cells from a bank address ("G", "GF",
  // "L" or "LF" and an offset).
  void Declare(const std::string& address, const strings& names);
  // Whether name is a defined constant or a declared variable.
  bool Declares(const std::string& name) const;

  // The halves of the cells the save data reads and writes as raw blocks:
  // the global cells ("static.sav") and the local ones (a save).
  enum class Half { kGlobal, kLocal };
  std::span<const int32_t> Cells(Half half) const;
  // Values over the half's cells from its first on; cells past the values
  // keep theirs.
  void StoreCells(Half half, std::span<const int32_t> values);

private:
  std::map<std::string, int32_t> constants_;
  std::map<std::string, uint32_t> variable_names_;
  std::map<std::string, uint32_t> global_flag_names_;
  std::map<std::string, uint32_t> local_flag_names_;
  std::array<int32_t, kCells> cells_{};
  std::map<uint32_t, std::string> cell_names_;
};

// The one host, there while the shell's unit runs.
GameScriptI& game_script();

// By name, for the Squirrel side: a constant wins over a variable on reads;
// writes reach variables only.
bool get_variable_by_name(const char* name, int32_t& value);
bool set_variable_by_name(const char* name, int32_t value);
void access_flag(const char* name);
// Clears the local cells.
void script_reset();
// Runs the named script inside the current call until the first instance
// finishes, a restore begins or the game quits.
void script_eval(const char* name);
bool declare_variables(const std::string& address, const strings& names);
// Whether name is a constant or a variable a story or def declared; unlike a
// read, an unknown name is no error and logs nothing.
bool is_declared(const char* name);
