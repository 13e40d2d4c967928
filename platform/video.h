// Movie playback over the main window. A back end (FFmpeg, or a test
// double) decodes the file, on a worker of its own if it likes, and hands
// out the frame that is due; the main thread presents it through the
// display, since only the main thread draws. The movie's sound plays
// through the mixer and is its clock (the wall clock without sound).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/image.h"
#include "platform/message.h"

class XDraw;

class Movie {
public:
  virtual ~Movie() = default;
  virtual bool HasVideo() const = 0;
  // True until the sound and the last frame have played.
  virtual bool IsPlaying() = 0;
  // The newest frame whose time has come, once; null when there is none new.
  virtual const Image* DueFrame() = 0;
  // Milliseconds until the next frame is due (a hint for waiting).
  virtual int32_t NextFrameIn() = 0;
  // Stops decoding and playing; leaves no thread behind.
  virtual void Stop() = 0;
};

// Opens a movie whose frames come in the given size; raises the
// "XVideo::Play" error when the file cannot be played.
using MovieOpener = std::unique_ptr<Movie> (*)(const std::string& path, int32_t width, int32_t height);
void set_movie_opener(MovieOpener opener);

class XVideo {
public:
  XVideo() = default;
  XVideo(const XVideo&) = delete;
  XVideo& operator=(const XVideo&) = delete;
  ~XVideo();

  // Stops any movie, then plays the file (a CP932 path) over the window,
  // stretched to the client area or the full-screen letterbox; throws.
  void Play(WindowHandle window, const char* file, XDraw* display);
  void Stop();
  bool IsPlaying();
  // Presents the frame that is due, if any: call it from the main thread.
  void Service();
  // Waits ms milliseconds, presenting frames as they fall due; a pending
  // close (see close_pending) ends the wait early.
  void Wait(uint32_t ms);
  // Redraws the current frame; false without a movie picture.
  bool Repaint(WindowHandle window);
  bool DisplayModeChanged();

private:
  void Show(const Image& frame);

  std::unique_ptr<Movie> movie_;
  XDraw* display_ = nullptr;
  Image last_;
};
