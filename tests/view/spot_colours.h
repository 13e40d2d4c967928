// The plain colours the spot map tests paint with (0xAARRGGBB).
#pragma once
#include <cstdint>

namespace spot_colours {

constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF, GREY = 0xFF808080,
                   BLACK = 0xFF000000, YELLOW = 0xFFFFFF00, CYAN = 0xFF00FFFF;

}  // namespace spot_colours
