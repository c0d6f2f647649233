#pragma once
// Whether a file can be handed to dlopen: the loader maps a file's segments
// where its headers say they are, and the first touch of a page past the
// end of a file that was cut short ends the process with SIGBUS. So a file
// from outside (the web engine's library, which the environment may name)
// is read first, headers only.

#include <optional>
#include <string>

namespace webkit {

// Why the file at `path` is not a complete ELF shared object for the
// machine and word size this program runs as, as a sentence that names the
// file ("... is not a complete ELF shared object for this machine: its
// section header table reaches past the end of the file"); none when it is
// one. Reads its ELF header, program headers and the extent of its
// section header table, never the rest.
std::optional<std::string> sharedObjectProblem(const std::string& path);

}  // namespace webkit
