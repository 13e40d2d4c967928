// The input codes the scripts compare "event" and "wait" results with. They
// live in the constant table, so scripts see them at compile time and the
// root table stays free of them.
#include "scriptapi/system_api.h"

namespace {

struct InputConstant {
  const char* name;
  int32_t value;
};

// 0xFF1E to 0xFF20 have no name; "ID_FUNC" and "ID_FUNC1" share one code.
constexpr InputConstant kInputConstants[] = {
    {"ID_USER", 0xF000},     {"ID_OK", 0xFF01},      {"ID_DRAG", 0xFF02},   {"ID_CANCEL", 0xFF03},
    {"ID_SPACE", 0xFF04},    {"ID_CENTER", 0xFF05},  {"ID_LEFT", 0xFF06},   {"ID_RIGHT", 0xFF07},
    {"ID_UP", 0xFF08},       {"ID_DOWN", 0xFF09},    {"ID_NEXT", 0xFF0A},   {"ID_BACK", 0xFF0B},
    {"ID_MENU", 0xFF0C},     {"ID_CONFIG", 0xFF0D},  {"ID_TREE", 0xFF0E},   {"ID_KEYWORD", 0xFF0F},
    {"ID_SAVE", 0xFF10},     {"ID_LOAD", 0xFF11},    {"ID_QSAVE", 0xFF12},  {"ID_QLOAD", 0xFF13},
    {"ID_ESAVE", 0xFF14},    {"ID_ELOAD", 0xFF15},   {"ID_AUTO", 0xFF16},   {"ID_SKIP", 0xFF17},
    {"ID_SKIP2", 0xFF18},    {"ID_LOG", 0xFF19},     {"ID_RESET", 0xFF1A},  {"ID_QUIT", 0xFF1B},
    {"ID_HIDE", 0xFF1C},     {"ID_SCREEN", 0xFF21},  {"ID_FUNC", 0xFF22},   {"ID_FUNC1", 0xFF22},
    {"ID_FUNC2", 0xFF23},    {"ID_FUNC3", 0xFF24},   {"ID_FUNC4", 0xFF25},  {"ID_FUNC5", 0xFF26},
    {"ID_FUNC6", 0xFF27},    {"ID_FUNC7", 0xFF28},   {"ID_FUNC8", 0xFF29},  {"ID_FUNC9", 0xFF2A},
    {"ID_FUNC10", 0xFF2B},   {"ID_FUNC11", 0xFF2C},  {"ID_FUNC12", 0xFF2D}, {"ID_NOACTIVE", 0xFF1D},
};
static_assert(std::size(kInputConstants) == 44);

}  // namespace

void register_input_constants(Squat& squat, SQInteger idx) {
  for (const InputConstant& c : kInputConstants) squat.BindInt(idx, c.name, c.value);
}
