#pragma once
// The repository cache file "repositories.cache" in the caches folder: the
// LZFSE-compressed compact JSON array of the coded records, with no header
// or version of its own (stored files rely on this form). Plain JSON is read
// as well, and is what gets written when compression gives nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/RepositoryInfo.h"

namespace wendaro {

// The records of the table at one moment, shared with it.
using RepositoryInfoCacheSnapshot = std::vector<std::shared_ptr<const RepositoryInfo>>;

// The file in the caches folder (as the folder is at the time of the call).
foundation::URL repositoryInfoCacheURL();

// The records of the file, in file order; none at all when the file is
// missing ("no repo cache found:") or is no JSON array ("failed to decode
// repo cache:"). An element that does not decode is skipped with a warning
// (path, position, error), so one bad record never costs the good ones.
std::vector<RepositoryInfo> readRepositoryInfoCache();
std::vector<RepositoryInfo> readRepositoryInfoCache(const foundation::URL& file);
// The reading of the file's bytes: LZFSE, or the bytes as they are when they
// do not decompress. None after the "failed to decode repo cache:" line.
std::optional<std::vector<RepositoryInfo>> decodeRepositoryInfoCache(std::span<const std::uint8_t> bytes,
                                                                     const std::string& path);

// The compact JSON text of the records. Throws JSONSerializationError.
foundation::Data encodeRepositoryInfoCacheJSON(const RepositoryInfoCacheSnapshot& records);
// Encodes, compresses and replaces the file in one step (its folder made
// when missing), then logs "saved cache #"; a failure logs "failed to write
// cache data:" and leaves the old file as it was.
void writeRepositoryInfoCache(const RepositoryInfoCacheSnapshot& records);
void writeRepositoryInfoCache(const RepositoryInfoCacheSnapshot& records, const foundation::URL& file);

}  // namespace wendaro
