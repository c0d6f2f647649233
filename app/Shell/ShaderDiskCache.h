#pragma once
// The GL driver's shader disk cache and the caches folder. The driver keeps
// compiled shaders under the user's caches folder and writes its index
// through a mapping of a file there: on a full file system the first write
// to that mapping ends the program with SIGBUS inside the driver, before any
// window shows. So the cache is turned off, before GTK starts, when the
// caches folder's file system has no room or cannot be written.

#include <cstdint>
#include <optional>
#include <string>

namespace wendaro {

// What the shader cache needs free to start: its index (1.3 MB, mapped
// whole) and the first shaders, with room to spare.
inline constexpr std::uint64_t shaderCacheRoomBytes = 16 * 1024 * 1024;

// Why the file system of `folder` (or of its nearest folder that exists)
// cannot take the shader cache: "read-only", "not writable", "no room (N
// bytes free)"; none when it can. `roomBytes` is what it must have free.
std::optional<std::string> shaderCacheUnusableReason(const std::string& folder,
                                                     std::uint64_t roomBytes = shaderCacheRoomBytes);

// At program start, before GTK (and any thread): when the caches folder's
// file system cannot take the shader cache, sets MESA_SHADER_CACHE_DISABLE
// (unless the user set it) with one warn line. The program then starts as
// on any caches folder it cannot write.
void turnShaderCacheOffOnUnusableCaches();

}  // namespace wendaro
