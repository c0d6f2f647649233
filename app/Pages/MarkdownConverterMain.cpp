// wendaro-markdown: converts one Markdown text from its standard input for
// the application (see MarkdownConverterProtocol.h). It runs as a process
// of its own so that the application can end a conversion that takes too
// long or too much, whatever the converter library is doing: the
// application sets its limits and kills it.

#include <cmark-gfm.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Pages/MarkdownConverterProtocol.h"
#include "app/Pages/MarkdownToHTML.h"

namespace {

using namespace wendaro;

// Serves both as the handler for a failing operator new and as the end of the two checked
// allocators. _exit leaves at once, without running destructors or flushing stdio, which might
// need memory again. The status is what the application recognises as the memory limit.
[[noreturn]] void outOfMemory() {
  // No allocation here: the memory limit was reached.
  static constexpr char line[] = "wendaro-markdown: out of memory\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
  ::_exit(converter::outOfMemoryStatus);
}

// The converter library's allocations, which would abort when memory runs
// out, end the converter with its own status instead.
void* checkedCalloc(std::size_t count, std::size_t size) {
  // A null result for zero elements or a zero size is allowed by the standard and is not a sign of
  // exhausted memory.
  void* memory = std::calloc(count, size);
  if (!memory && count != 0 && size != 0) outOfMemory();
  return memory;
}

void* checkedRealloc(void* memory, std::size_t size) {
  // With size 0 a null result can mean that the block was freed, so only a null for a real size
  // ends the process.
  void* moved = std::realloc(memory, size);
  if (!moved && size != 0) outOfMemory();
  return moved;
}

int usage(const std::string& problem) {
  std::fprintf(stderr, "wendaro-markdown: %s\nusage: wendaro-markdown readme [--dark] --output-limit BYTES\n"
               "       wendaro-markdown text --output-limit BYTES [--lines LINES --line-characters CHARACTERS]\n"
               "(the text on standard input, the answer on descriptor 3)\n",
               problem.c_str());
  return converter::badArgumentsStatus;
}

// A write to a pipe may take only part of the bytes, so the view is shortened by what went out and
// the rest is tried again: 100 bytes of which 60 were taken leave 40. An interrupted write is
// repeated; other errors end the loop with errno still set for the caller's message.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the first allocation of this function, so that running out of memory anywhere
  // below ends with the agreed status.
  std::set_new_handler(outOfMemory);
  // The library hands out a pointer to its one shared default allocator, so replacing the
  // functions in place reaches the parsers that use the default. Its free function can stay, as
  // the memory still comes from calloc and realloc.
  cmark_mem* allocator = cmark_get_default_mem_allocator();
  allocator->calloc = checkedCalloc;
  allocator->realloc = checkedRealloc;

  if (argc < 2) return usage("no mode given");
  const std::string_view mode = argv[1];
  if (mode != "readme" && mode != "text") return usage("unknown mode " + std::string(mode));
  bool dark = false;
  std::optional<std::size_t> outputLimit, lines, lineCharacters;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Points at the option whose value comes next and stays null for a plain flag, so the numeric
    // options share the parsing below.
    std::optional<std::size_t>* number = nullptr;
    if (argument == "--dark" && mode == "readme") {
      dark = true;
    } else if (argument == "--output-limit") {
      number = &outputLimit;
    } else if (argument == "--lines" && mode == "text") {
      number = &lines;
    } else if (argument == "--line-characters" && mode == "text") {
      number = &lineCharacters;
    } else {
      return usage("unknown argument " + std::string(argument));
    }
    if (!number) continue;
    if (i + 1 >= argc) return usage("no value after " + std::string(argument));
    const std::string_view value = argv[++i];
    std::size_t parsed = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The whole word has to be digits: "12x" stops early, an empty value or "-1" has no number for
    // an unsigned type, and one too large for size_t sets the error.
    if (error != std::errc() || end != value.data() + value.size()) return usage("not a number: " + std::string(value));
    *number = parsed;
  }
  if (!outputLimit) return usage("no output limit given");
  // The conversion below tests only lines and then reads both values, which relies on this check.
  if (lines.has_value() != lineCharacters.has_value()) return usage("--lines and --line-characters go together");
  // Asking for the descriptor's flags fails if it is closed, which shows before any input is read
  // or converted.
  if (::fcntl(converter::answerDescriptor, F_GETFD) < 0) return usage("descriptor 3 is not open for the answer");

  std::string markdown;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      std::perror("wendaro-markdown: standard input");
      return 1;
    }
    if (count == 0) break;
    markdown.append(buffer, static_cast<std::size_t>(count));
  }

  // The answer's pieces, written one after the other (the page may be tens
  // of megabytes).
  std::vector<std::string> pieces;
  if (mode == "readme") {
    auto rendering = renderReadme(markdown, dark);
    // The head is built from the sizes of page and text, so it has to come before both are moved
    // out.
    pieces.push_back(converter::readmeAnswerHead(rendering));
    pieces.push_back(std::move(rendering.page));
    pieces.push_back(std::move(rendering.text));
  } else {
    auto fragment = lines ? markdownToHTML(markdown, ShownTextBound{*lineCharacters, *lines}) : markdownToHTML(markdown);
    pieces.push_back(converter::fragmentAnswerHead(fragment));
    if (fragment) pieces.push_back(std::move(*fragment));
  }
  // The sum includes the head and is compared before the first byte is written, so an answer over
  // the limit leaves nothing on the descriptor, only the exit status.
  std::size_t size = 0;
  for (const auto& piece : pieces) size += piece.size();
  if (size > *outputLimit) {
    std::fprintf(stderr, "wendaro-markdown: the answer of %zu bytes passes the output limit of %zu bytes\n", size,
                 *outputLimit);
    return converter::answerTooLargeStatus;
  }
  bool written = true;
  // After a failed piece the && skips the remaining writes, so nothing follows a gap and errno
  // still belongs to the failure reported below.
  for (const auto& piece : pieces) written = written && writeAll(converter::answerDescriptor, piece);
  if (!written) {
    std::perror("wendaro-markdown: the answer");
    return 1;
  }
  return 0;
}
