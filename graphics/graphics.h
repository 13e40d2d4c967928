// Graphics: the engine's pictures, the readers and writer of picture files,
// and the pixel arithmetic every drawing goes through.
//   image.h              Image, Sprite, Frame, Frames: pictures and their layers
//   blit.h               clipped blits, alpha blends, fills and the colour filter
//   image_resource.h     pictures from the resource store by folder and name
//   image_readers.h      (private) the file readers behind Frames::Load (PNG, JPEG, MNG, PSD)
//   png.h                PNG reading and writing through libpng
//   psd.h                layered PSD documents
//   big_endian.h         (private) the big-endian fields of PSD and MNG files
//   picture_bounds.h     the largest picture a reader decodes
//   blend_tables.h       the alpha-over-alpha lookup tables, made before main
//   pixel_kernels.h      row kernels behind every blit, fill and filter
//   transition_kernels.h one frame of a crossfade or a mask wipe
//   cpu_dispatch.h, cpu_features.h (private) the widest kernel set this CPU
//                        runs, chosen once; what this CPU can run
//   kernel_sets.h, transition_sets.h  (private) the sets behind the dispatch
//   kernel_pixel.h, transition_byte.h (private) per-pixel and per-byte rules
#pragma once
#include "graphics/blend_tables.h"
#include "graphics/blit.h"
#include "graphics/image.h"
#include "graphics/image_resource.h"
#include "graphics/picture_bounds.h"
#include "graphics/pixel_kernels.h"
#include "graphics/png.h"
#include "graphics/psd.h"
#include "graphics/transition_kernels.h"
