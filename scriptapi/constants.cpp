// The input codes the scripts compare "event" and "wait" results with. They
// live in the constant table, so scripts see them at compile time and the
// root table stays free of them.
#include "scriptapi/system_api.h"

#include "shell/input_codes.h"

static_assert(std::size(kInputCodeNames) == 44);

void register_input_constants(Squat& squat, SQInteger idx) {
  for (const InputCodeName& c : kInputCodeNames) squat.BindInt(idx, c.name, c.value);
}
