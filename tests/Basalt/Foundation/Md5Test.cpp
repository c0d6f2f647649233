#include "Basalt/Foundation/Md5.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>

#include "Platform/Foundation/Data.h"

namespace {

TEST(Md5, GivesTheDigestsOfTheRfc1321Suite) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) EXPECT_EQ(basalt::md5Hex(text), digest) << '"' << text << '"';
}

TEST(Md5, DigestsEveryByteOfTheText) {
  // UTF-8 bytes, not characters.
  EXPECT_EQ(basalt::md5Hex(reinterpret_cast<const char*>(u8"Grüße, 世界")), "3f09d838cd485bfad6c29ac11286f1ac");
  // A zero byte does not end the text.
  EXPECT_EQ(basalt::md5Hex(std::string_view("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

TEST(Md5, ByteContainersGiveTheDigestOfTheirBytes) {
  const std::vector<std::uint8_t> vector = {'a', 'b', 'c'};
  const std::array<std::uint8_t, 3> array = {'a', 'b', 'c'};
  const foundation::Data data = foundation::Data::fromText("abc");
  EXPECT_EQ(basalt::md5Hex(vector), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(basalt::md5Hex(array), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(basalt::md5Hex(data), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(basalt::md5Hex(std::span<const std::uint8_t>()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, DigestsMoreThanFourGibibytes) {
  // 2^32 + 1 zero bytes, mapped without memory behind them; a 32-bit
  // count would digest just one byte.
  const std::size_t size = (std::size_t(1) << 32) + 1;
  void* zeros = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  // Read through huge pages where the kernel offers them: a million faults
  // on small pages cost more than the digest.
  madvise(zeros, size, MADV_HUGEPAGE);
  EXPECT_EQ(basalt::md5Hex(std::span(static_cast<const std::uint8_t*>(zeros), size)), "f18c798ff5d450dfe4d3acdc12b621ff");
  munmap(zeros, size);
}

TEST(HexString, WritesTwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(basalt::hexString(std::vector<std::uint8_t>{0x00, 0x0f, 0xa0}), "000fa0");
  EXPECT_EQ(basalt::hexString(std::vector<std::uint8_t>{0xff, 0x10, 0x09, 0xcd}), "ff1009cd");
  EXPECT_EQ(basalt::hexString({}), "");
}

}  // namespace
