// Movies over FFmpeg (see ffmpeg_movie.h).
#include "platform/ffmpeg/ffmpeg_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/timer.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"

namespace {

constexpr int32_t kRate = SoundMixer::kRate;
constexpr uint64_t kRingFrames = kRate * 2;  // two seconds of sound ahead at most
constexpr uint64_t kMargin = 2048;           // frames kept clear of the play cursor
constexpr uint64_t kPrime = kRate / 5;       // written before the sound starts
constexpr size_t kQueued = 8;                // decoded pictures waiting for their time

[[noreturn]] void av_fail(int32_t line, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  windows_error_text_at("XVideo::Play", line, static_cast<uint32_t>(code), text);
}

class FfmpegMovie : public Movie {
public:
  FfmpegMovie(int32_t width, int32_t height) : width_(width), height_(height) {}
  ~FfmpegMovie() override;

  void Open(const std::string& path);
  bool HasVideo() const override { return video_ >= 0; }
  bool IsPlaying() override;
  const Image* DueFrame() override;
  int32_t NextFrameIn() override;
  void Stop() override;

private:
  struct Picture {
    Image image;
    int64_t ms;
  };

  AVCodecContext* OpenDecoder(int stream);
  void Run();
  bool Decode(AVCodecContext* decoder, const AVPacket* packet);
  bool MakeScaler(const AVFrame* frame);
  bool TakePicture(const AVFrame* frame);
  bool TakeSound(const AVFrame* frame);
  bool WriteSound(const int16_t* samples, uint64_t frames);
  void StartSound();
  void FinishSound();
  bool WaitFor(int32_t ms);
  int64_t ClockMs();
  // Moves pictures whose time has come out of the queue; the newest stays
  // as the one to show.
  void Advance();

  int32_t width_, height_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* picture_decoder_ = nullptr;
  AVCodecContext* sound_decoder_ = nullptr;
  int video_ = -1, audio_ = -1;
  SwsContext* scaler_ = nullptr;
  int scaled_width_ = 0, scaled_height_ = 0, scaled_format_ = -1;
  SwrContext* resampler_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<int16_t> converted_;
  int64_t next_ms_ = 0;

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool decoded_all_ = false;
  std::deque<Picture> pictures_;
  Image due_;
  bool fresh_ = false;

  XSoundBuf sound_;
  bool has_sound_ = false;
  std::atomic<bool> first_picture_{false};
  uint64_t written_ = 0;  // worker only
  std::atomic<uint64_t> sound_end_{~uint64_t{0}};
  std::atomic<bool> sound_started_{false};
  Timer wall_;
  // The last two counts of played frames seen, and when the later one came
  // (main thread only).
  uint64_t clock_from_ = 0, clock_to_ = 0;
  int64_t clock_at_ = 0;
};

FfmpegMovie::~FfmpegMovie() {
  Stop();
  swr_free(&resampler_);
  avformat_close_input(&format_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

AVCodecContext* FfmpegMovie::OpenDecoder(int stream) {
  const AVCodecParameters* par = format_->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c || avcodec_parameters_to_context(c, par) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  c->thread_count = 0;  // decoding threads as the machine has cores
  if (avcodec_open2(c, codec, nullptr) >= 0) return c;
  avcodec_free_context(&c);
  return nullptr;
}

void FfmpegMovie::Open(const std::string& path) {
  // FFmpeg's open of a FIFO waits for a writer, for ever: only a regular
  // file is a movie. Opened non-blocking and its type read from that
  // descriptor; a missing file is left to FFmpeg's own error.
  if (const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular) fatal_error("FIO error: %s (not a regular file)", utf8_to_cp932(path).c_str());
  }
  int r = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (r < 0) av_fail(108, r);
  if ((r = avformat_find_stream_info(format_, nullptr)) < 0) av_fail(108, r);
  video_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video_ >= 0 && !(picture_decoder_ = OpenDecoder(video_))) video_ = -1;
  if (audio_ >= 0 && !(sound_decoder_ = OpenDecoder(audio_))) audio_ = -1;
  if (audio_ >= 0) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kRate, &sound_decoder_->ch_layout,
                            sound_decoder_->sample_fmt, sound_decoder_->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0)
      audio_ = -1;
  }
  if (video_ < 0 && audio_ < 0) av_fail(108, AVERROR_STREAM_NOT_FOUND);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (audio_ >= 0) {
    sound_.Create(2, kRate, static_cast<int>(kRingFrames * 4));  // silent without a device
    has_sound_ = !sound_.IsEmpty();
  }
  wall_.Reset();
  worker_ = std::thread([this] { Run(); });
}

// ---- the worker

bool FfmpegMovie::WaitFor(int32_t ms) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return quit_; });
  return !quit_;
}

void FfmpegMovie::Run() {
  bool going = true;
  while (going) {
    int r = av_read_frame(format_, packet_);
    if (r < 0) break;  // the end, or a damaged rest: play what came
    if (packet_->stream_index == video_) going = Decode(picture_decoder_, packet_);
    else if (packet_->stream_index == audio_) going = Decode(sound_decoder_, packet_);
    av_packet_unref(packet_);
    std::lock_guard lock(mutex_);
    going = going && !quit_;
  }
  if (going && video_ >= 0) going = Decode(picture_decoder_, nullptr);
  if (going && audio_ >= 0) going = Decode(sound_decoder_, nullptr);
  if (going && has_sound_) {
    uint64_t left = static_cast<uint64_t>(swr_get_out_samples(resampler_, 0));
    converted_.resize(left * 2 + 64);
    uint8_t* out = reinterpret_cast<uint8_t*>(converted_.data());
    int n = swr_convert(resampler_, &out, static_cast<int>(left + 32), nullptr, 0);
    if (n > 0) going = WriteSound(converted_.data(), static_cast<uint64_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    decoded_all_ = true;
  }
  if (going && has_sound_) FinishSound();
}

bool FfmpegMovie::Decode(AVCodecContext* decoder, const AVPacket* packet) {
  if (avcodec_send_packet(decoder, packet) < 0) return true;  // a bad packet is skipped
  while (avcodec_receive_frame(decoder, frame_) >= 0) {
    bool going = decoder == picture_decoder_ ? TakePicture(frame_) : TakeSound(frame_);
    av_frame_unref(frame_);
    if (!going) return false;
  }
  return true;
}

// The picture's converter, made again when the decoder's size or format
// changes; it converts in slices on several threads.
bool FfmpegMovie::MakeScaler(const AVFrame* frame) {
  if (scaler_ && frame->width == scaled_width_ && frame->height == scaled_height_ &&
      frame->format == scaled_format_)
    return true;
  sws_freeContext(scaler_);
  scaler_ = sws_alloc_context();
  if (!scaler_) return false;
  av_opt_set_int(scaler_, "srcw", frame->width, 0);
  av_opt_set_int(scaler_, "srch", frame->height, 0);
  av_opt_set_int(scaler_, "src_format", frame->format, 0);
  av_opt_set_int(scaler_, "dstw", width_, 0);
  av_opt_set_int(scaler_, "dsth", height_, 0);
  av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(scaler_, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(scaler_, "threads", 0, 0);
  if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    return false;
  }
  scaled_width_ = frame->width;
  scaled_height_ = frame->height;
  scaled_format_ = frame->format;
  return true;
}

bool FfmpegMovie::TakePicture(const AVFrame* frame) {
  const AVStream* stream = format_->streams[video_];
  int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  int64_t ms = next_ms_;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
    ms = av_rescale_q(frame->best_effort_timestamp - start, stream->time_base, AVRational{1, 1000});
  AVRational rate = av_guess_frame_rate(format_, const_cast<AVStream*>(stream), nullptr);
  next_ms_ = ms + (rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 40);

  if (!MakeScaler(frame)) return true;
  Picture picture{Image(), ms};
  picture.image.Create(4, width_, height_);
  AVFrame* out = av_frame_alloc();
  if (!out) return true;
  out->format = AV_PIX_FMT_BGRA;
  out->width = width_;
  out->height = height_;
  // The picture's own pixels, lent to the frame (the converter writes into
  // a frame's buffer only when it has one).
  out->buf[0] = av_buffer_create(picture.image.Data(), static_cast<size_t>(picture.image.Size()),
                                 [](void*, uint8_t*) {}, nullptr, 0);
  out->data[0] = picture.image.Data();
  out->linesize[0] = picture.image.Pitch();
  int scaled = out->buf[0] ? sws_scale_frame(scaler_, out, frame) : -1;
  av_frame_free(&out);
  if (scaled < 0) return true;

  std::unique_lock lock(mutex_);
  // Wait for room; the clock keeps running, so the room comes. A file that
  // puts its sound far behind its pictures must not hold the clock back.
  if (pictures_.size() >= kQueued) StartSound();
  while (!quit_ && pictures_.size() >= kQueued) wake_.wait_for(lock, std::chrono::milliseconds(5));
  if (quit_) return false;
  pictures_.push_back(picture);
  // Images count their sharers without atomics: the worker lets go of its
  // share while it holds the lock the main thread takes them under.
  picture.image.Release();
  first_picture_ = true;
  return true;
}

bool FfmpegMovie::TakeSound(const AVFrame* frame) {
  if (!has_sound_) return true;
  int room = swr_get_out_samples(resampler_, frame->nb_samples);
  if (room <= 0) return true;
  converted_.resize(static_cast<size_t>(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(converted_.data());
  int n = swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                      frame->nb_samples);
  return n <= 0 || WriteSound(converted_.data(), static_cast<uint64_t>(n));
}

bool FfmpegMovie::WriteSound(const int16_t* samples, uint64_t frames) {
  while (frames > 0) {
    uint64_t ahead = written_ - std::min(written_, sound_.GetPlayedFrames());
    uint64_t room = kRingFrames - kMargin > ahead ? kRingFrames - kMargin - ahead : 0;
    if (room == 0) {
      StartSound();  // the ring is full: it has to play, pictures or not
      if (!WaitFor(5)) return false;
      continue;
    }
    uint64_t n = std::min(room, frames);
    {
      XSoundBuf::Lock lock(sound_, static_cast<uint32_t>(written_ % kRingFrames * 4),
                           static_cast<uint32_t>(n * 4));
      const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
      if (samples) {
        std::memcpy(lock.first, bytes, lock.first_size);
        if (lock.second) std::memcpy(lock.second, bytes + lock.first_size, lock.second_size);
      } else {
        std::memset(lock.first, 0, lock.first_size);
        if (lock.second) std::memset(lock.second, 0, lock.second_size);
      }
    }
    written_ += n;
    if (samples) samples += n * 2;
    frames -= n;
    // Picture and sound start together.
    if (written_ >= kPrime && (video_ < 0 || first_picture_)) StartSound();
  }
  return true;
}

void FfmpegMovie::StartSound() {
  if (!has_sound_ || sound_started_) return;
  sound_.Play(true);
  sound_started_ = true;
}

void FfmpegMovie::FinishSound() {
  StartSound();
  uint64_t end = written_;
  sound_end_ = end;
  // Silence behind the end, so the ring never plays old sound again.
  while (sound_.GetPlayedFrames() < end) {
    uint64_t ahead = written_ - std::min(written_, sound_.GetPlayedFrames());
    if (ahead < kRingFrames / 2 && !WriteSound(nullptr, kRingFrames / 4)) return;
    if (!WaitFor(5)) return;
  }
}

// ---- the main thread

int64_t FfmpegMovie::ClockMs() {
  if (!has_sound_) return wall_.Get();
  if (!sound_started_) return -1;
  // The count moves a whole device period at a time, which may be longer
  // than a picture lasts. Between two counts the clock runs on the wall
  // clock, one count behind, so that no picture is passed over.
  const uint64_t played = sound_.GetPlayedFrames();
  const int64_t now = wall_.Get();
  if (played != clock_to_) {
    clock_from_ = std::min(clock_to_, played);
    clock_to_ = played;
    clock_at_ = now;
  }
  const auto ms = [](uint64_t frames) { return static_cast<int64_t>(frames * 1000 / kRate); };
  return std::min(ms(clock_to_), ms(clock_from_) + now - clock_at_);
}

void FfmpegMovie::Advance() {
  int64_t now = ClockMs();
  std::lock_guard lock(mutex_);
  bool took = false;
  while (!pictures_.empty() && pictures_.front().ms <= now) {
    due_ = pictures_.front().image;
    pictures_.pop_front();
    took = true;
  }
  if (took) {
    fresh_ = true;
    wake_.notify_all();
  }
}

const Image* FfmpegMovie::DueFrame() {
  Advance();
  if (!fresh_) return nullptr;
  fresh_ = false;
  return &due_;
}

int32_t FfmpegMovie::NextFrameIn() {
  int64_t now = ClockMs();
  std::lock_guard lock(mutex_);
  if (pictures_.empty()) return 10;
  return static_cast<int32_t>(std::clamp<int64_t>(pictures_.front().ms - now, 0, 1000));
}

bool FfmpegMovie::IsPlaying() {
  Advance();
  {
    std::lock_guard lock(mutex_);
    if (quit_) return false;
    if (!decoded_all_ || !pictures_.empty()) return true;
  }
  return has_sound_ && sound_.GetPlayedFrames() < sound_end_;
}

void FfmpegMovie::Stop() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  sound_.Release();
  // The decoders and the converter keep threads of their own: gone too.
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  avcodec_free_context(&picture_decoder_);
  avcodec_free_context(&sound_decoder_);
}

}  // namespace

std::unique_ptr<Movie> open_ffmpeg_movie(const std::string& path, int32_t width, int32_t height) {
  av_log_set_level(AV_LOG_QUIET);  // failures reach the error log through our errors
  auto movie = std::make_unique<FfmpegMovie>(width, height);
  movie->Open(path);
  return movie;
}
