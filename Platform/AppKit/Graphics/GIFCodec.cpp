/*
 * Turns GIF data into full RGBA pictures and back, with giflib reading from and writing to memory.
 * Decoding checks sizes, lets giflib unpack the file, then paints the frames one after another on
 * a single canvas, because a GIF frame may cover only part of the picture and build on what came
 * before. Encoding checks that the frames match in size, reduces each to at most 255 colours plus
 * a transparent index, and writes them as complete pictures. Failures come back as nullopt, from
 * decode also with a reason.
 */
#include "Platform/AppKit/Graphics/GIFCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace appkit::gif {

namespace {

// What one decoded animation may take in memory: 512 MiB of pixels.
constexpr std::size_t largestDecodedBytes = std::size_t{512} << 20;

// The reading position that giflib hands back through UserData. It never passes the end of the
// bytes, so the subtraction in readFromMemory cannot wrap round.
struct ReadCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int readFromMemory(GifFileType* file, GifByteType* out, int wanted) {
  auto* cursor = static_cast<ReadCursor*>(file->UserData);
  // Near the end fewer bytes are returned than wanted, which giflib takes as a read error, so a
  // file cut short fails instead of reading past the buffer.
  std::size_t count = std::min(static_cast<std::size_t>(std::max(wanted, 0)), cursor->bytes.size() - cursor->at);
  std::memcpy(out, cursor->bytes.data() + cursor->at, count);
  cursor->at += count;
  return static_cast<int>(count);
}

int writeToMemory(GifFileType* file, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
  out->insert(out->end(), bytes, bytes + count);
  // Returning the full count tells giflib that the write succeeded.
  return count;
}

// The loop count of a NETSCAPE2.0 application block, if the blocks hold one.
std::optional<int> loopCountOf(const ExtensionBlock* blocks, int count) {
  // The name and the count sit in two neighbouring blocks, so the loop looks at pairs and stops
  // one before the last.
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock& app = blocks[i];
    const ExtensionBlock& sub = blocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.Function == CONTINUE_EXT_FUNC_CODE &&
        sub.ByteCount >= 3 && sub.Bytes[0] == 1) {
      // The count is stored low byte first: the bytes 0x2C and 0x01 give 44 + 256 = 300.
      return sub.Bytes[1] | (sub.Bytes[2] << 8);
    }
  }
  return std::nullopt;
}

void fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

}  // namespace

bool looksLikeGIF(std::span<const std::uint8_t> bytes) {
  // The length is tested first, so memcmp never reads beyond a shorter input.
  return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

std::optional<Animation> decode(std::span<const std::uint8_t> bytes, std::string* error) {
  if (!looksLikeGIF(bytes)) {
    fail(error, "not a GIF file");
    return std::nullopt;
  }
  ReadCursor cursor{bytes};
  int code = 0;
  GifFileType* file = DGifOpen(&cursor, readFromMemory, &code);
  if (!file) {
    fail(error, GifErrorString(code) ? GifErrorString(code) : "cannot open");
    return std::nullopt;
  }
  // Closes the file on each way out of the function. It is declared after the cursor and so is
  // destroyed before it, while UserData still points to a living object.
  struct Closer {
    GifFileType* file;
    ~Closer() { DGifCloseFile(file, nullptr); }
  } closer{file};

  const int width = file->SWidth, height = file->SHeight;
  if (width <= 0 || height <= 0) {
    fail(error, "empty logical screen");
    return std::nullopt;
  }
  // Opening has already read the screen size, so an oversized picture is turned away before its
  // frames are unpacked. The factors are widened first because the product may not fit an int.
  const std::size_t canvasBytes = std::size_t(width) * std::size_t(height) * 4;
  if (canvasBytes > largestDecodedBytes) {
    fail(error, "picture too large");
    return std::nullopt;
  }
  if (DGifSlurp(file) != GIF_OK) {
    fail(error, GifErrorString(file->Error) ? GifErrorString(file->Error) : "broken file");
    return std::nullopt;
  }
  if (file->ImageCount <= 0) {
    fail(error, "no frames");
    return std::nullopt;
  }
  // Each frame is kept as a full canvas, however small its own rectangle is. At 4000 by 4000 a
  // canvas takes 64,000,000 bytes, so 8 frames fit under the limit and 9 do not.
  if (canvasBytes * std::size_t(file->ImageCount) > largestDecodedBytes) {
    fail(error, "animation too large");
    return std::nullopt;
  }

  Animation animation;
  std::vector<std::uint8_t> canvas(canvasBytes, 0);
  for (int index = 0; index < file->ImageCount; ++index) {
    const SavedImage& image = file->SavedImages[index];
    // These values hold for a frame without a graphics control block: no delay, no disposal and no
    // transparent index.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(file, index, &control);
    if (index == 0) {
      if (auto loops = loopCountOf(image.ExtensionBlocks, image.ExtensionBlockCount)) animation.loopCount = *loops;
    }
    // A frame's own colour table goes before the one shared by the file.
    const ColorMapObject* colors = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    if (!colors) {
      fail(error, "frame without colour table");
      return std::nullopt;
    }
    std::vector<std::uint8_t> previous;
    // The copy must be made before the frame is painted, since it is what the canvas returns to
    // afterwards.
    if (control.DisposalMode == DISPOSE_PREVIOUS) previous = canvas;

    const GifImageDesc& desc = image.ImageDesc;
    // Pixels outside the logical screen are dropped.
    for (int y = 0; y < desc.Height; ++y) {
      int cy = desc.Top + y;
      if (cy < 0 || cy >= height) continue;
      for (int x = 0; x < desc.Width; ++x) {
        int cx = desc.Left + x;
        if (cx < 0 || cx >= width) continue;
        int colorIndex = image.RasterBits[std::size_t(y) * std::size_t(desc.Width) + std::size_t(x)];
        // A skipped pixel keeps what earlier frames left on the canvas. An index beyond the table
        // is skipped as well, as it has no colour to look up.
        if (colorIndex == control.TransparentColor || colorIndex >= colors->ColorCount) continue;
        const GifColorType& c = colors->Colors[colorIndex];
        std::uint8_t* out = &canvas[(std::size_t(cy) * std::size_t(width) + std::size_t(cx)) * 4];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
      }
    }
    // The picture is taken before the disposal below, which only affects what the next frame
    // starts from. Delays count in hundredths of a second, so 10 becomes 0.1.
    animation.frames.push_back(Frame{width, height, width * 4, canvas, control.DelayTime / 100.0});

    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      // Only the frame's own rectangle is cleared, cut to the screen, and it becomes transparent
      // rather than the file's background colour. On a screen 100 wide, a frame at 90 with width
      // 20 clears columns 90 to 99.
      for (int y = std::max(0, desc.Top); y < std::min(height, desc.Top + desc.Height); ++y) {
        for (int x = std::max(0, desc.Left); x < std::min(width, desc.Left + desc.Width); ++x) {
          std::fill_n(&canvas[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4], 4, 0);
        }
      }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = std::move(previous);
    }
  }
  return animation;
}

namespace {

// A frame ready for writing: one index per pixel, rows packed without padding. Empty pixels mean
// that the reduction failed.
struct IndexedFrame {
  std::vector<GifByteType> pixels;
  std::vector<GifColorType> colors;  // at most 255; index 255 is transparent
  bool transparent = false;
};

// GIF knows no partial transparency, so alpha is cut in the middle: 127 becomes transparent, 128
// fully opaque.
bool opaque(const std::uint8_t* p) { return p[3] >= 128; }

// Tries first to keep the colours exactly, numbering up to 255 distinct opaque ones in order of
// appearance; the 256th ends the attempt and the quantizer takes over. A last pass marks the
// transparent pixels in both cases.
IndexedFrame indexFrame(const Frame& frame) {
  const std::size_t count = std::size_t(frame.width) * std::size_t(frame.height);
  IndexedFrame result;
  result.pixels.resize(count);
  std::map<std::uint32_t, GifByteType> exact;
  bool fits = true;
  for (int y = 0; y < frame.height && fits; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* p = &frame.rgba[std::size_t(y) * std::size_t(frame.bytesPerRow) + std::size_t(x) * 4];
      if (!opaque(p)) continue;
      std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      if (exact.count(key)) continue;
      if (exact.size() == 255) {
        fits = false;
        break;
      }
      exact.emplace(key, static_cast<GifByteType>(exact.size()));
    }
  }
  if (fits) {
    result.colors.resize(exact.size());
    for (const auto& [key, index] : exact) {
      // The map runs in order of colour, not of number, so each entry is placed by its index.
      result.colors[index] = GifColorType{GifByteType(key >> 16), GifByteType(key >> 8), GifByteType(key)};
    }
  } else {
    // Median cut over the opaque pixels' colours.
    std::vector<GifByteType> red(count), green(count), blue(count);
    std::vector<GifByteType> reduced(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &frame.rgba[(i / std::size_t(frame.width)) * std::size_t(frame.bytesPerRow) +
                                          (i % std::size_t(frame.width)) * 4];
      red[i] = p[0], green[i] = p[1], blue[i] = p[2];
    }
    int size = 255;
    result.colors.resize(256);
    if (GifQuantizeBuffer(unsigned(frame.width), unsigned(frame.height), &size, red.data(), green.data(), blue.data(),
                          reduced.data(), result.colors.data()) != GIF_OK) {
      return {};
    }
    result.colors.resize(std::size_t(std::clamp(size, 1, 255)));
    // Index 255 must stay free for transparent pixels, so an opaque one may not go above 254.
    for (std::size_t i = 0; i < count; ++i) result.pixels[i] = std::min<GifByteType>(reduced[i], GifByteType(254));
  }
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      std::size_t i = std::size_t(y) * std::size_t(frame.width) + std::size_t(x);
      const std::uint8_t* p = &frame.rgba[std::size_t(y) * std::size_t(frame.bytesPerRow) + std::size_t(x) * 4];
      if (!opaque(p)) {
        // In the quantized case this overwrites the index given above; opaque pixels keep theirs.
        result.pixels[i] = 255;
        result.transparent = true;
      } else if (fits) {
        result.pixels[i] = exact.at((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
      }
    }
  }
  if (result.colors.empty()) result.colors.push_back(GifColorType{0, 0, 0});
  return result;
}

}  // namespace

std::optional<foundation::Data> encode(const std::vector<Frame>& frames, int loopCount) {
  if (frames.empty()) return std::nullopt;
  const int width = frames[0].width, height = frames[0].height;
  // GIF stores width and height in 16 bits each.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return std::nullopt;
  for (const Frame& frame : frames) {
    // Rows may be padded, but the last one need not be: 10 by 10 pixels with 48 bytes per row need
    // 48 * 9 + 40 = 472 bytes.
    if (frame.width != width || frame.height != height || frame.bytesPerRow < width * 4 ||
        frame.rgba.size() < std::size_t(frame.bytesPerRow) * std::size_t(height - 1) + std::size_t(width) * 4) {
      return std::nullopt;
    }
  }

  std::vector<std::uint8_t> out;
  int code = 0;
  GifFileType* file = EGifOpen(&out, writeToMemory, &code);
  if (!file) return std::nullopt;
  bool ok = true;
  // Once a call has failed, ok stays false, whatever later calls return.
  auto check = [&ok](int result) { ok = ok && result == GIF_OK; };
  // Must come before the screen descriptor, because the file's header, with the version in it, is
  // written along with that. The extensions below belong to GIF89a.
  EGifSetGifVersion(file, true);
  check(EGifPutScreenDesc(file, width, height, 8, 0, nullptr));
  if (ok && frames.size() > 1) {
    // Only the low 16 bits of the count are written, low byte first, as loopCountOf reads them. A
    // single picture gets no loop block, so its count is not stored.
    const GifByteType loop[3] = {1, GifByteType(loopCount & 0xFF), GifByteType((loopCount >> 8) & 0xFF)};
    check(EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(file, 11, "NETSCAPE2.0"));
    check(EGifPutExtensionBlock(file, 3, loop));
    check(EGifPutExtensionTrailer(file));
  }
  for (const Frame& frame : frames) {
    if (!ok) break;
    IndexedFrame indexed = indexFrame(frame);
    if (indexed.pixels.empty()) {
      ok = false;
      break;
    }
    // Every frame is a full picture: it replaces the one before.
    GraphicsControlBlock control{DISPOSE_BACKGROUND, false,
                                 static_cast<int>(std::lround(std::clamp(frame.duration, 0.0, 655.35) * 100)),
                                 indexed.transparent ? 255 : NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
    // giflib accepts only table sizes that are powers of two, and index 255 needs an entry too, so
    // the table is filled up to 256 with black.
    std::vector<GifColorType> table(256, GifColorType{0, 0, 0});
    std::copy(indexed.colors.begin(), indexed.colors.end(), table.begin());
    ColorMapObject* map = GifMakeMapObject(256, table.data());
    if (!map) {
      ok = false;
      break;
    }
    check(EGifPutImageDesc(file, 0, 0, width, height, false, map));
    // giflib has made its own copy of the table for the image, so this one can go whether or not
    // the call succeeded.
    GifFreeMapObject(map);
    for (int y = 0; y < height && ok; ++y) {
      check(EGifPutLine(file, indexed.pixels.data() + std::size_t(y) * std::size_t(width), width));
    }
  }
  // Closing writes the end mark and releases the file, so it also runs after a failure, and out is
  // complete only once it has succeeded.
  if (EGifCloseFile(file, &code) != GIF_OK) ok = false;
  if (!ok) return std::nullopt;
  return foundation::Data(std::span<const std::uint8_t>(out));
}

}  // namespace appkit::gif
