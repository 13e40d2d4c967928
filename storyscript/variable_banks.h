// Variable names by bank as a story script writes them: "$" names a local
// flag, "@" a global flag, anything else a variable. The game's host and the
// tests' stand-in host both look names up here.
#pragma once
#include <cstdint>
#include <map>
#include <string>

using VariableBank = std::map<std::string, uint32_t>;

// The id of the name as written (prefix included) from its bank. A miss is
// logged, never raised: the caller reports it in its own words. The empty
// name raises.
bool find_variable_id(const std::string& name, const VariableBank& variables, const VariableBank& local_flags,
                      const VariableBank& global_flags, uint32_t& id);
