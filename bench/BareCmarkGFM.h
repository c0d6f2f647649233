#pragma once
// The floor of the benchmarks that convert Markdown: cmark-gfm alone, with
// the extensions and options the application converts with (tables,
// strikethrough, bare links, task lists, the tag filter; raw HTML,
// typography, footnotes), and nothing of the application around it.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace bench {

// The HTML of the text, as a buffer that the caller frees.
inline char* bareCmarkGFMToHTML(std::string_view markdown) {
  constexpr int options = CMARK_OPT_UNSAFE | CMARK_OPT_SMART | CMARK_OPT_FOOTNOTES;
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"}) {
    if (auto* extension = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, extension);
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document = cmark_parser_finish(parser);
  char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
  cmark_node_free(document);
  cmark_parser_free(parser);
  return html;
}

inline std::string bareCmarkGFMHTML(std::string_view markdown) {
  char* html = bareCmarkGFMToHTML(markdown);
  std::string text = html ? html : "";
  std::free(html);
  return text;
}

}  // namespace bench
