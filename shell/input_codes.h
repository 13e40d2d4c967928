// The input codes: the numbers the window posts and "event" returns, and the
// names the scripts know them by, in one list. 0xFF1E to 0xFF20 have no
// name; "ID_FUNC" and "ID_FUNC1" share one code.
#pragma once
#include <cstdint>
#include <iterator>

#define TAVI_INPUT_CODES(X)                                                                          \
  X(ID_USER, 0xF000) X(ID_OK, 0xFF01) X(ID_DRAG, 0xFF02) X(ID_CANCEL, 0xFF03) X(ID_SPACE, 0xFF04)    \
  X(ID_CENTER, 0xFF05) X(ID_LEFT, 0xFF06) X(ID_RIGHT, 0xFF07) X(ID_UP, 0xFF08) X(ID_DOWN, 0xFF09)    \
  X(ID_NEXT, 0xFF0A) X(ID_BACK, 0xFF0B) X(ID_MENU, 0xFF0C) X(ID_CONFIG, 0xFF0D) X(ID_TREE, 0xFF0E)   \
  X(ID_KEYWORD, 0xFF0F) X(ID_SAVE, 0xFF10) X(ID_LOAD, 0xFF11) X(ID_QSAVE, 0xFF12)                    \
  X(ID_QLOAD, 0xFF13) X(ID_ESAVE, 0xFF14) X(ID_ELOAD, 0xFF15) X(ID_AUTO, 0xFF16) X(ID_SKIP, 0xFF17)  \
  X(ID_SKIP2, 0xFF18) X(ID_LOG, 0xFF19) X(ID_RESET, 0xFF1A) X(ID_QUIT, 0xFF1B) X(ID_HIDE, 0xFF1C)    \
  X(ID_NOACTIVE, 0xFF1D) X(ID_SCREEN, 0xFF21) X(ID_FUNC, 0xFF22) X(ID_FUNC1, 0xFF22)                 \
  X(ID_FUNC2, 0xFF23) X(ID_FUNC3, 0xFF24) X(ID_FUNC4, 0xFF25) X(ID_FUNC5, 0xFF26)                    \
  X(ID_FUNC6, 0xFF27) X(ID_FUNC7, 0xFF28) X(ID_FUNC8, 0xFF29) X(ID_FUNC9, 0xFF2A)                    \
  X(ID_FUNC10, 0xFF2B) X(ID_FUNC11, 0xFF2C) X(ID_FUNC12, 0xFF2D)

#define TAVI_INPUT_CODE_VALUE(name, value) name = value,
enum : int32_t { TAVI_INPUT_CODES(TAVI_INPUT_CODE_VALUE) };
#undef TAVI_INPUT_CODE_VALUE

struct InputCodeName {
  const char* name;
  int32_t value;
};

#define TAVI_INPUT_CODE_NAME(name, value) {#name, name},
inline constexpr InputCodeName kInputCodeNames[] = {TAVI_INPUT_CODES(TAVI_INPUT_CODE_NAME)};
#undef TAVI_INPUT_CODE_NAME
