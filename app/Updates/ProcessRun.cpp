// Running a command-line tool to its end and what it gave: Process::run and
// Process::FancyResult.

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/Process.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Updates/GraphemeClusters.h"

namespace foundation {
namespace {

// Counted in grapheme clusters, whereas the cut made from it is a byte offset.
constexpr std::size_t previewLength = 72;

std::string textOf(const Data& data) {
  std::string_view text = data.textView();
  if (!wendaro::isUTF8(text)) return "<binary data>";
  return std::string(text);
}

// Text that is not UTF-8 shows as the data's own description, since cutting it at a cluster
// boundary would have no meaning.
std::string preview(const Data& data) {
  std::string_view text = data.textView();
  if (!wendaro::isUTF8(text)) return data.description();
  const std::size_t cut = wendaro::graphemeClusterPrefixLength(text, previewLength);
  // The prefix covers the whole text when nothing is left over, so text of exactly 72 clusters
  // gets no dots and text of 73 does.
  if (cut == text.size()) return std::string(text);
  return std::string(text.substr(0, cut)) + "...";
}

// GLib asks for room for six bytes and writes no terminating null, so the returned count alone
// says how much of the buffer is valid.
void appendUTF8(std::string& out, char32_t scalar) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(scalar, buffer)));
}

}  // namespace

std::string Process::FancyResult::outputText() const { return textOf(outputData); }

std::string Process::FancyResult::errorText() const { return textOf(errorData); }

// Empty pieces are dropped, so "a\n\nb\n" gives "a" and "b". Output that is not UTF-8 gives the
// one line "<binary data>".
std::vector<std::string> Process::FancyResult::outputLines(char32_t separator) const {
  std::string mark;
  appendUTF8(mark, separator);
  const std::string text = outputText();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The last piece ends at the text's end, and stepping past the separator then puts start beyond
  // size, which ends the loop. For "a\nb" start goes 0, 2, 4.
  while (start <= text.size()) {
    std::size_t stop = text.find(mark, start);
    if (stop == std::string::npos) stop = text.size();
    if (stop > start) lines.push_back(text.substr(start, stop - start));
    start = stop + mark.size();
  }
  return lines;
}

std::string Process::FancyResult::description() const {
  // Only a clean run shows its bare output. Status 2 with output "a" and error "b" reads
  // <ProcessResult: 2 "a" stderr="b">, and a zero status is left out.
  if (status == 0 && errorData.empty()) return preview(outputData);
  std::string text = "<ProcessResult:";
  if (status != 0) {
    text += ' ';
    text += std::to_string(status);
  }
  text += " \"";
  text += preview(outputData);
  text += '"';
  if (!errorData.empty()) {
    text += " stderr=\"";
    text += preview(errorData);
    text += '"';
  }
  text += '>';
  return text;
}

Process::FancyResult Process::run(const std::string& toolPath, const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& currentDirectory,
                                  const std::function<void(const std::shared_ptr<Process>&)>& willLaunch) {
  // Nothing the tool starts outlives its run, where the system allows it.
  if (!ownPidNamespacesAvailable()) {
    static std::once_flag warned;
    std::call_once(warned, [] {
      basalt::console::warn("tools run without a PID namespace of their own, so what they start outside their process "
                            "group can outlive them:",
                            ownPidNamespacesRefusal());
    });
  }
  auto process = Process::make();
  process->setExecutablePath(toolPath);
  process->setArguments(arguments);
  process->setOwnPidNamespace(true);
  process->setEndsGroupWithChild(true);
  if (currentDirectory && !currentDirectory->empty()) process->setCurrentDirectoryPath(*currentDirectory);
  // Called before the launch, so that the caller holds the process while this thread waits for its
  // end.
  if (willLaunch) willLaunch(process);
  try {
    // A failed launch does not throw to the caller: it becomes a result whose error output is the
    // reason, so one test of the status covers it too.
    process->launch();
  } catch (const ProcessError& error) {
    // The status a shell gives a command it cannot run.
    return FancyResult{127, Data(), Data::fromText(error.reason())};
  }
  process->waitUntilExit();
  // The process object ends here: its output moves into the result.
  std::lock_guard lock(process->mutex_);
  // Whoever got the process in willLaunch may still hold it, so its fields are read under its
  // mutex, and its output is gone from it afterwards.
  return FancyResult{process->terminationStatus_, std::move(process->output_), std::move(process->error_)};
}

}  // namespace foundation
