// The script class "Sprite": a script's own images. Every method is a native
// of its own; the other script classes take sprites through its type tag and
// hand out new instances that share their pixels.
#pragma once
#include <vector>

#include "graphics/image.h"
#include "shell/interaction.h"
#include "sqbind/squat.h"

void register_sprite(HSQUIRRELVM vm);

// snapshot_image(), the last snapshot of the screen, is the shell's: "Snap"
// of Screen writes it, "Snap" of Sprite reads it.

// The Sprite of the instance at idx; null when it is no sprite instance or
// holds none (the VM's last error then says why).
Sprite* get_sprite(HSQUIRRELVM vm, SQInteger idx);

// "Draw" of Screen and Sprite: source into dst, chosen by the argument count
// after (source, x, y): [opacity] the whole sprite at its offset, (w, h
// [, opacity]) its top-left part, (w, h, sx, sy [, opacity]) a rectangle.
void draw_by_arguments(Image& dst, bool dst_alpha, const Sprite& source, Squat& args);

// Pushes a new instance of whatever the root table's "Sprite" holds and gives
// its Sprite, or null (logged) when none could be made.
Sprite* push_new_sprite(HSQUIRRELVM vm);
// Pushes an array of new instances sharing the sprites' pixels: 1, or -1
// when an instance could not be made.
int push_sprite_array(HSQUIRRELVM vm, const std::vector<Sprite>& sprites);
