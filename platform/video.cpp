// Movie playback over the main window (see video.h).
#include "platform/video.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/timer.h"
#include "platform/display.h"
#include "platform/installed.h"
#include "platform/window_system.h"

namespace {

constexpr uint32_t kNoPlayer = 0x80040154;  // "class not registered"

}  // namespace

void set_movie_opener(MovieOpener opener) { installed().movie_opener = opener; }

XVideo::~XVideo() { Stop(); }

// Stops the old movie first, so its decoding has ended before a new one opens. Without a display
// the frames are 1280x720; otherwise they take the letterbox size or the logical size.
void XVideo::Play(WindowHandle window, const char* file, XDraw* display) {
  Stop();
  const MovieOpener opener = installed().movie_opener;
  if (!opener) windows_error_text_at("XVideo::Play", 40, kNoPlayer, "no movie player");
  display_ = display;
  int32_t width = 1280, height = 720;
  if (display) {
    width = display->IsLetterBoxed() ? display->Box().width : display->LogicalWidth();
    height = display->IsLetterBoxed() ? display->Box().height : display->LogicalHeight();
  }
  // Callers name the file by an engine path (CP932, '\\'), like every file.
  const std::string path = system_path(file);
  movie_ = opener(path, width, height);
  // A movie without a picture is only logged and stays open: IsPlaying can still be true while
  // Service and Repaint do nothing.
  if (!movie_->HasVideo()) log_message("\"%s\" の再生に失敗", utf8_to_cp932(path).c_str());
}

// Releasing last_ makes Repaint return false until a new movie delivers a frame.
void XVideo::Stop() {
  if (movie_) movie_->Stop();
  movie_.reset();
  last_.Release();
}

bool XVideo::IsPlaying() { return movie_ && movie_->IsPlaying(); }

void XVideo::Service() {
  if (!movie_ || !movie_->HasVideo()) return;
  // The frame is kept in last_ because DueFrame hands each frame out only once, while Repaint must
  // be able to draw it again.
  if (const Image* frame = movie_->DueFrame()) {
    last_ = *frame;
    Show(last_);
  }
}

void XVideo::Wait(uint32_t ms) {
  Timer waited;
  // A close must not wait for the rest of the wait: the caller pumps next.
  while (waited.Get() < ms && !close_pending()) {
    Service();
    int32_t left = static_cast<int32_t>(ms - waited.Get());
    int32_t next = movie_ && movie_->HasVideo() ? movie_->NextFrameIn() : left;
    // Naps last 1 to 10 ms. A frame due in 25 ms with 40 left gives 10; one due now gives 1. The
    // loop therefore always sleeps and checks for a close at least every 10 ms.
    int32_t nap = std::clamp(std::min(next, left), 1, 10);
    sleep_ms(nap);
  }
}

bool XVideo::Repaint(WindowHandle) {
  if (!movie_ || !movie_->HasVideo() || !last_.Data()) return false;
  Show(last_);
  return true;
}

bool XVideo::DisplayModeChanged() { return movie_ && movie_->HasVideo(); }

void XVideo::Show(const Image& frame) {
  if (display_) display_->PresentStretched(frame);
}
