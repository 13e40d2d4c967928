// Layered PSD documents (8 bits per channel; grayscale, indexed or RGB; raw
// or PackBits): the merged image becomes the composite and every layer record
// one frame with its pixels, offset, name and blend settings as text. Nothing
// is blended here: opacity, mode, visibility and clipping are only recorded.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class Frame;
class Frames;
class Image;
class stream_in;

class psd_in {
public:
  struct channel_t {
    uint32_t id = 0;  // 0, 1, 2 colour, 0xFFFF transparency, 0xFFFE user mask
    uint32_t length = 0;
    int32_t compression = 0;
    std::vector<int32_t> row_counts;
  };

  void Load(Frames& target, stream_in& source);

private:
  void ReadHeader(Frames& target, stream_in& source);
  void ReadColorModeData(stream_in& source);
  void LoadLayers(Frames& target, stream_in& source);
  void LoadLayerChannels(Frame& frame, std::vector<channel_t>& channels, stream_in& source);
  void LoadLayerRecord(Frame& frame, std::vector<channel_t>& channels, stream_in& source);
  void LoadPixelData(stream_in& source, channel_t& channel, Image& image);
  void LoadComposite(Frames& target, stream_in& source);
  // Refuses a picture past the bound with what the file decoded before it.
  void Bound(int64_t width, int64_t height);

  int32_t mode_ = -1;
  // Channel data the layer records so far declare; it all follows them.
  int64_t claimed_ = 0;
  uint16_t channel_count_ = 0;
  int64_t decoded_ = 0;  // pixel bytes the composite and the layers so far take
  std::vector<std::pair<int32_t, int32_t>> layer_sizes_;  // of the records read
  uint32_t palette_[256] = {};
};

// One PackBits row: runs are cut at the row's end and at the input's end;
// bytes no run reaches keep their value.
void unpack_bits(uint8_t* dst, int dst_len, const uint8_t* src, int src_len);
// The display name of a blend-mode key (CP932), "???" for one not known.
const char* blend_mode_name(const char* key);
