#pragma once
// GIF files through giflib: every frame of an animation decoded onto the
// logical screen (disposal and transparency applied), and frames encoded as
// an animation with per-frame delays and a loop count.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.h"

namespace appkit::gif {

// One full picture of the animation: straight (not premultiplied) RGBA,
// 8 bits a component, `bytesPerRow` bytes a row.
struct Frame {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<std::uint8_t> rgba;
  // Seconds the frame stays.
  double duration = 0;
};

struct Animation {
  std::vector<Frame> frames;
  // 0 loops for ever.
  int loopCount = 0;
};

// True when the bytes start like a GIF file.
bool looksLikeGIF(std::span<const std::uint8_t> bytes);

// The frames of a GIF file; none, with the reason in `error`, for a file
// that is not a GIF, is broken, or is larger than we hold in memory.
std::optional<Animation> decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// A GIF file of the frames, which must all have the first frame's size.
// Pixels under half opacity become transparent; up to 255 colours a frame
// are kept exactly, more are reduced. None for no frames or a bad frame.
std::optional<foundation::Data> encode(const std::vector<Frame>& frames, int loopCount);

}  // namespace appkit::gif
