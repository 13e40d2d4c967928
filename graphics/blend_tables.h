// The two 256 x 256 lookup tables of alpha-over-alpha blending, indexed
// [source alpha * 256 + destination alpha]; constant data, made before main.
#pragma once
#include <array>
#include <cstdint>

using BlendTable = std::array<uint8_t, 256 * 256>;

// Share of the source colour in the composite, 0 to 255.
extern const BlendTable blend_weight_table;
// Alpha of the source laid over the destination.
extern const BlendTable blend_alpha_table;

