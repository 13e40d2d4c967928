// The image-file readers behind Frames::Load. Each is called with a target in
// its default state and the stream at the file's first byte (magic included);
// it fills the frame list with depth-4 B, G, R, A pictures and raises the
// engine's error on bad data.
#pragma once

class Frames;
class stream_in;

void load_bmp(Frames& frames, stream_in& source);
void load_png(Frames& frames, stream_in& source);
void load_jpeg(Frames& frames, stream_in& source);
void load_mng(Frames& frames, stream_in& source);
void load_psd(Frames& frames, stream_in& source);
// A file that starts as a JPEG does but with another first marker than
// JFIF's or Exif's is not read: raises unknown_format, or says that it is a
// CMYK JPEG when its header reads as one (they start with Adobe's marker).
void refuse_unusual_jpeg(stream_in& source, const char* unknown_format);
