/*
 * Defines both ends of the talk between the application and its converter: the command line one
 * builds for the other, and answers that begin with their sizes in decimal. The head functions
 * write those sizes, and isWholeAnswer and the read functions take them off again with
 * takeAnswerSize, so a change to the format has to be made on both sides.
 */
#include "app/Pages/MarkdownConverterProtocol.h"

#include <charconv>

namespace wendaro::converter {

namespace {

// A size in decimal followed by `end`, from the front of `text`, which
// then starts after it.
std::optional<std::size_t> takeAnswerSize(std::string_view& text, char end) {
  std::size_t size = 0;
  auto [after, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // Refuses text without leading digits, a size that overflows, and digits not yet followed by
  // `end`; `text` is then left untouched. With a space as `end`, "5 3\nhelloabc" gives 5 and
  // leaves "3\nhelloabc".
  if (error != std::errc() || after == text.data() || after == text.data() + text.size() || *after != end) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(after - text.data()) + 1);
  return size;
}

}  // namespace

std::vector<std::string> arguments(Mode mode, bool dark, std::size_t outputLimit, std::optional<ShownTextBound> bound) {
  std::vector<std::string> list{mode == Mode::readme ? "readme" : "text"};
  // The converter rejects --dark in text mode as an unknown argument, so it is left out there.
  if (dark && mode == Mode::readme) list.emplace_back("--dark");
  list.emplace_back("--output-limit");
  list.push_back(std::to_string(outputLimit));
  if (bound && mode == Mode::text) {
    list.insert(list.end(), {"--lines", std::to_string(bound->lines), "--line-characters",
                             std::to_string(bound->charactersPerLine)});
  }
  return list;
}

std::string readmeAnswerHead(const ReadmeRendering& rendering) {
  return std::to_string(rendering.page.size()) + " " + std::to_string(rendering.text.size()) + "\n";
}

std::string fragmentAnswerHead(const std::optional<std::string>& fragment) {
  return fragment ? std::to_string(fragment->size()) + "\n" : std::string("none\n");
}

bool isWholeAnswer(Mode mode, std::string_view answer) {
  if (mode == Mode::text && answer == "none\n") return true;
  auto first = takeAnswerSize(answer, mode == Mode::readme ? ' ' : '\n');
  if (!first) return false;
  if (mode == Mode::text) return *first == answer.size();
  auto second = takeAnswerSize(answer, '\n');
  // Subtracting after the first comparison avoids adding two sizes from outside, which could wrap
  // around. For "5 3\nhelloabc" 8 bytes remain: 5 fits, and 3 equals 8 - 5.
  return second && *first <= answer.size() && *second == answer.size() - *first;
}

std::optional<ReadmeRendering> readReadmeAnswer(std::string answer) {
  std::string_view rest = answer;
  auto page = takeAnswerSize(rest, ' ');
  if (!page) return std::nullopt;
  auto text = takeAnswerSize(rest, '\n');
  if (!text || *page > rest.size() || *text != rest.size() - *page) return std::nullopt;
  // The page, tens of megabytes at most, stays in the answer's buffer.
  const std::size_t header = answer.size() - rest.size();
  ReadmeRendering rendering;
  // The text is copied from the tail before the buffer is cut: in "5 3\nhelloabc" the header is 4
  // bytes, so "abc" is taken from 9, the rest is cut to 9 bytes, and erasing 4 leaves "hello".
  rendering.text = answer.substr(header + *page);
  answer.resize(header + *page);
  answer.erase(0, header);
  rendering.page = std::move(answer);
  return rendering;
}

std::optional<std::optional<std::string>> readFragmentAnswer(std::string_view answer) {
  if (answer == "none\n") return std::optional<std::string>();
  auto size = takeAnswerSize(answer, '\n');
  if (!size || *size != answer.size()) return std::nullopt;
  return std::optional<std::string>(std::string(answer));
}

}  // namespace wendaro::converter
