// The two 256 x 256 lookup tables of alpha-over-alpha blending, indexed
// [source alpha * 256 + destination alpha]; filled once at start-up.
#pragma once
#include <cstdint>

// Share of the source colour in the composite, 0 to 255.
extern uint8_t blend_weight_table[256 * 256];
// Alpha of the source laid over the destination.
extern uint8_t blend_alpha_table[256 * 256];

// Fills both tables; the last module initialiser. Running it again rewrites
// the same values.
void blend_tables_module_init();
