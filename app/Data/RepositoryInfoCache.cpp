/*
 * Moves the table of records between memory and one cache file. Reading goes from bytes through
 * optional decompression and JSON parsing to single records; writing runs the same path backwards
 * from a snapshot. Failures the code expects are logged and swallowed here, so callers get an
 * empty list or an unchanged file instead of an exception. The short forms without a file argument
 * only fill in the default location.
 */
#include "app/Data/RepositoryInfoCache.h"

#include <chrono>

#include "Basalt/Foundation/DataCompression.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyValue;
using foundation::Data;
using foundation::URL;

namespace {

using Clock = std::chrono::steady_clock;

// Counted on the steady clock, so a change of the system time during a load or save can't distort
// the logged duration.
long long elapsedMilliseconds(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

}  // namespace

URL repositoryInfoCacheURL() {
  return foundation::FileManager::default_().cachesFolderURL().appendingPathComponent("repositories.cache");
}

std::vector<RepositoryInfo> readRepositoryInfoCache() { return readRepositoryInfoCache(repositoryInfoCacheURL()); }

std::vector<RepositoryInfo> readRepositoryInfoCache(const URL& file) {
  auto start = Clock::now();
  const std::string path = file.path();
  Data bytes;
  try {
    bytes = readFileContents(path);
  } catch (const FileError&) {
    basalt::console::log("no repo cache found:", path);
    return {};
  }
  auto records = decodeRepositoryInfoCache(bytes, path);
  // The decoder has logged the reason by now; the caller can't tell this case from an empty cache.
  if (!records) return {};
  basalt::console::log("loaded cache #" + std::to_string(records->size()),
                       "duration: " + std::to_string(elapsedMilliseconds(start)) + "ms:\n", path);
  // The move is explicit because returning the optional's content by itself would copy the whole
  // list.
  return std::move(*records);
}

std::optional<std::vector<RepositoryInfo>> decodeRepositoryInfoCache(std::span<const std::uint8_t> bytes,
                                                                     const std::string& path) {
  std::optional<Data> expanded = basalt::decompressed(bytes, basalt::OvCompressionAlgorithm::lzfse, path);
  // Only a view: it points into `expanded` or into the caller's bytes, so `expanded` has to live
  // until the parsing is done.
  std::span<const std::uint8_t> json = expanded ? std::span<const std::uint8_t>(*expanded) : bytes;
  AnyValue parsed;
  try {
    parsed = foundation::JSONSerialization::jsonObject(json);
  } catch (const foundation::JSONSerializationError& error) {
    basalt::console::log("failed to decode repo cache:", path, "\n  error:", error);
    return std::nullopt;
  }
  const AnyArray* elements = parsed.asArray();
  if (!elements) {
    basalt::console::log("failed to decode repo cache:", path, "\n  error:",
                         foundation::DecodingError::typeMismatch("Array", parsed));
    return std::nullopt;
  }
  std::vector<RepositoryInfo> records;
  records.reserve(elements->size());
  for (std::size_t index = 0; index < elements->size(); ++index) {
    // The try sits inside the loop to confine a failure to its element. Of three elements with a
    // bad second one, two records are returned and the warning names index 1.
    try {
      records.push_back(RepositoryInfo::decoded((*elements)[index]));
    } catch (const foundation::DecodingError& error) {
      basalt::console::warn("skipped undecodable repo cache entry:", path, index, error);
    }
  }
  return records;
}

Data encodeRepositoryInfoCacheJSON(const RepositoryInfoCacheSnapshot& records) {
  // One record at a time: the whole table never exists as one value tree.
  std::string text = "[";
  for (const auto& record : records) {
    // The length tells whether a record has been written: after "[" alone it is 1 and no comma is
    // due, and afterwards it is larger. No records give "[]", which reads back as an empty list.
    if (text.size() > 1) text += ',';
    foundation::JSONSerialization::append(text, record->encoded(), {}, 1);
  }
  text += ']';
  return Data::fromText(std::move(text));
}

void writeRepositoryInfoCache(const RepositoryInfoCacheSnapshot& records) {
  writeRepositoryInfoCache(records, repositoryInfoCacheURL());
}

void writeRepositoryInfoCache(const RepositoryInfoCacheSnapshot& records, const URL& file) {
  auto start = Clock::now();
  const std::string path = file.path();
  try {
    Data json = encodeRepositoryInfoCacheJSON(records);
    std::optional<Data> compressed = basalt::applyingCompression(json, basalt::OvCompressionAlgorithm::lzfse,
                                                                 basalt::OvCompressionOperation::compress);
    // Refers to one of the two buffers above, so both must outlive the write.
    const Data& bytes = compressed ? *compressed : json;
    // The folder has to exist before the file can be written into it, which matters on a first
    // save.
    foundation::FileManager::default_().createDirectoryAtPath(file.deletingLastPathComponent().path(), true);
    writeFileAtomically(path, bytes);
    // The two sizes are the bytes written and the JSON before compression; they are equal when the
    // plain JSON was stored.
    basalt::console::log("saved cache #" + std::to_string(records.size()), "size:", bytes.size(), json.size(),
                         "duration: " + std::to_string(elapsedMilliseconds(start)) + "ms");
  } catch (const foundation::ErrorType& error) {
    basalt::console::error("failed to write cache data:", path, "\n  error:", error);
  }
}

}  // namespace wendaro
