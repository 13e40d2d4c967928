// The platform layer: what the engine asks of the machine, by job.
//   message.h        the window message record and its numbers
//   window.h         Window, its options, the message queue and pump calls
//   window_system.h  the window-system back end (SDL2, or the test one)
//   geometry.h       letterbox, point mapping, the desktop-shaped mode
//   display.h        XDraw: frames into the window or full screen
//   downscale.h      area-average reduction (the small window)
//   sound.h          XSound and XSoundBuf over the software mixer
//   sound_mixer.h, sound_output.h (private) the mixer; the audio output a
//                    back end provides, pulling from the mixer
//   video.h          XVideo over a movie back end (FFmpeg in ffmpeg/)
//   main_window.h    XWindow: the main window and its display modes
//   font.h           font descriptions, realised by the chosen font engine
//   movie_module.h   the movie back end, loaded when a game first plays a movie
//   instance_lock.h  the single-instance lock, one per game folder
//   standard_descriptors.h  descriptors 0-2 made valid at the start
//   installed.h      (private) the back ends and what main puts in, in one place
// Back ends, each in its own folder:
//   sdl2/sdl_window_system.h  windows, display modes and events through SDL2
//   sdl2/sdl_sound_output.h   the SDL audio device as the mixer's output
//   sdl2/x11_connection.h, sdl2/x11_focus.h, sdl2/x11_keys.h  the X
//                    connection behind SDL's windows: the focus and other
//                    programs' windows, the keys the server says are held
//   freetype/freetype_font.h  the font engine over fontconfig and FreeType
//   ffmpeg/ffmpeg_movie.h     movies over FFmpeg (the movie module)
//   testing/test_window_system.h, testing/test_sound_output.h  no window
//                    system and no device: windows as records, injected
//                    messages, recorded frames; an output tests render
#pragma once
#include "platform/display.h"
#include "platform/downscale.h"
#include "platform/font.h"
#include "platform/geometry.h"
#include "platform/instance_lock.h"
#include "platform/main_window.h"
#include "platform/message.h"
#include "platform/movie_module.h"
#include "platform/sound.h"
#include "platform/standard_descriptors.h"
#include "platform/video.h"
#include "platform/window.h"
#include "platform/window_system.h"
