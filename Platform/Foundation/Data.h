#pragma once
// A byte buffer value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class Data {
 public:
  // How data goes into a file: `atomic` writes a temporary file and moves it
  // over the target, so readers see the old file or the whole new one.
  struct WritingOptions {
    bool atomic = false;
  };

  Data() = default;
  Data(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit Data(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  Data(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes, bytes + count) {}
  // The UTF-8 bytes of a text.
  static Data fromText(std::string_view text) {
    return Data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& mutableBytes() { return bytes_; }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  auto begin() const { return bytes_.begin(); }
  auto end() const { return bytes_.end(); }
  std::span<const std::uint8_t> span() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }
  // The bytes as text (no check that they are UTF-8).
  std::string_view textView() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

  void append(std::span<const std::uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }

  // "N bytes"
  std::string description() const { return std::to_string(bytes_.size()) + " bytes"; }

  friend bool operator==(const Data&, const Data&) = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace foundation

template <>
struct std::hash<foundation::Data> {
  std::size_t operator()(const foundation::Data& data) const noexcept {
    return std::hash<std::string_view>()(data.textView());
  }
};
