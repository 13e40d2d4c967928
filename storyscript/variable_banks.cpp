// The variable lookup by bank prefix (see variable_banks.h).
#include "storyscript/variable_banks.h"

#include "foundation/error.h"

bool find_variable_id(const std::string& name, const VariableBank& variables, const VariableBank& local_flags,
                      const VariableBank& global_flags, uint32_t& id) {
  // Labelled as the game's host reports it.
  if (name.empty()) runtime_error_at("GameScriptI::VarID", 450);
  const VariableBank* bank = &variables;
  std::string key = name;
  if (name[0] == '$' || name[0] == '@') {
    bank = name[0] == '$' ? &local_flags : &global_flags;
    key = name.substr(1);
  }
  auto found = bank->find(key);
  if (found == bank->end()) {
    log_message("「%s」は未定義の識別子", name.c_str());
    return false;
  }
  id = found->second;
  return true;
}
