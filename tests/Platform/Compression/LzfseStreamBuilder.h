#pragma once
// Assembles LZFSE streams block by block for tests: blocks of every kind,
// in any order, including ones the encoder never writes ("bvx1", mixed
// kinds, broken fields).

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Compression/LzfseBlockWriter.h"

namespace wendaro::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The LZVN end opcode, with the filler bytes the decoder ignores.
inline Bytes lzvnEnd(std::uint8_t filler = 0) { return {0x06, filler, filler, filler, filler, filler, filler, filler}; }

class LzfseStreamBuilder {
 public:
  LzfseStreamBuilder& raw(std::span<const std::uint8_t> data) {
    put32(0x2D787662);
    put32(static_cast<std::uint32_t>(data.size()));
    append(data);
    return *this;
  }
  LzfseStreamBuilder& raw(std::string_view text) { return raw(bytesOf(text)); }

  // A "bvxn" block with the payload as given (end opcode included).
  LzfseStreamBuilder& lzvn(std::uint32_t nRawBytes, std::initializer_list<Bytes> payloadParts) {
    Bytes payload;
    for (const Bytes& part : payloadParts) payload.insert(payload.end(), part.begin(), part.end());
    put32(0x6E787662);
    put32(nRawBytes);
    put32(static_cast<std::uint32_t>(payload.size()));
    append(payload);
    return *this;
  }

  LzfseStreamBuilder& v2(const compression::lzfse::EncodedLzfseBlock& block) {
    compression::lzfse::appendV2Block(block, bytes_);
    return *this;
  }

  // The same fields in the 772-byte "bvx1" header.
  LzfseStreamBuilder& v1(const compression::lzfse::EncodedLzfseBlock& block) {
    const auto& h = block.header;
    put32(0x31787662);
    put32(h.nRawBytes);
    put32(h.nLiteralPayloadBytes + h.nLmdPayloadBytes);
    put32(h.nLiterals);
    put32(h.nMatches);
    put32(h.nLiteralPayloadBytes);
    put32(h.nLmdPayloadBytes);
    put32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(h.literalPad)));
    for (auto s : h.literalState) put16(s);
    put32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(h.lmdPad)));
    put16(h.lState);
    put16(h.mState);
    put16(h.dState);
    auto freq = h.freq;
    freq.forEach([this](std::uint16_t& v) { put16(v); });
    put16(0);
    append(block.literalPayload);
    append(block.lmdPayload);
    return *this;
  }

  LzfseStreamBuilder& end() {
    put32(0x24787662);
    return *this;
  }
  LzfseStreamBuilder& append(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  void put16(std::uint16_t v) { append({reinterpret_cast<const std::uint8_t*>(&v), 2}); }
  void put32(std::uint32_t v) { append({reinterpret_cast<const std::uint8_t*>(&v), 4}); }

  Bytes bytes_;
};

}  // namespace wendaro::testing
