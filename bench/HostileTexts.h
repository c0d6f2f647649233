#pragma once
// The hostile catalog texts of the text block benchmarks (text_block_stall,
// text_block_start): a piece repeated, 60 to 256 KB of web addresses,
// links, emphasis and code, the kinds that once held the window; the last
// kind is the one-line text they are set beside.

#include <string>

namespace bench {

struct HostileText {
  const char* name;
  const char* piece;
  int times;

  std::string text() const {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  }
};

inline constexpr HostileText hostileTexts[] = {
    {"addresses_60k", "http://e.example/a ", 3150},
    {"addresses_120k", "http://e.example/a ", 6300},
    {"addresses_240k", "http://e.example/a ", 12600},
    {"links_240k", "[a](http://e.example/a) ", 10000},
    {"mixed_224k", "[a](http://e.example/a) *b* `c` ", 7000},
    {"emphasis_256k", "*a* ", 64000},
    {"one_line", "One line of text. ", 1},
};
// The index of the one-line text; the hostile ones come before it.
inline constexpr int oneLineText = 6;

}  // namespace bench
