/*
 * Turns a visual format string such as "H:|-[a(==b)]-8-[b]" into a list of constraint
 * descriptions, in two stages. One left-to-right pass with a shared cursor collects the elements
 * (views and superview edges) and the connections between neighbours, checking names against the
 * caller's lookup as it goes. Only when the whole text has been accepted are these turned into
 * constraints. A syntax error, an unknown name or a bad alignment mask is thrown as a
 * VisualFormatError with a column, so the caller gets the full list or nothing.
 */
#include "Platform/AppKit/Layout/VisualFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace appkit {

// The caret lines up because the format is printed on a line of its own and padded by the column:
// for "[a" the missing bracket is at column 2, one past the last character.
std::string VisualFormatError::description() const {
  return "Unable to parse constraint format: " + reason + "\n" + format + "\n" + std::string(column, ' ') + "^";
}

namespace {

// One condition on a size or a gap. When view is set, the size is compared with that view's size
// and constant is not used.
struct Predicate {
  NSLayoutRelation relation = NSLayoutRelation::equal;
  double constant = 0;
  std::optional<VisualFormatItem> view;  // "(==other)"
  NSLayoutPriority priority = NSLayoutPriorityRequired;
};

struct Element {
  VisualFormatItem item;
  std::vector<Predicate> sizes;
};

// What stands between two neighbouring elements: nothing, a lone "-", or "-...-" with predicates.
// When standard is set, predicates stays empty and the distance is chosen later, once both
// neighbours are known.
struct Connection {
  bool standard = false;
  std::vector<Predicate> predicates;  // empty and not standard: flush (0)
};

// A recursive descent parser for one format string. It holds a view of the text and a reference to
// the lookup, so both must outlive it, and the cursor is never rewound to the start, so each
// instance parses once.
class Parser {
 public:
  Parser(std::string_view format, const VisualFormatLookup& lookup) : format_(format), lookup_(lookup) {}

  std::vector<VisualFormatConstraint> parse(NSLayoutFormatOptions options) {
    skipBlanks();
    bool vertical = false;
    // The orientation prefix counts only if the colon follows the letter directly; without one the
    // layout is horizontal.
    if (pos_ + 1 < format_.size() && (format_[pos_] == 'H' || format_[pos_] == 'V') && format_[pos_ + 1] == ':') {
      vertical = format_[pos_] == 'V';
      pos_ += 2;
    }
    std::vector<Element> elements;
    // Kept one shorter than elements: connections[i - 1] joins elements[i - 1] and elements[i],
    // which build relies on when it indexes.
    std::vector<Connection> connections;
    skipBlanks();
    if (peek() == '|') {
      elements.push_back(Element{VisualFormatItem{true, {}, pos_}, {}});
      ++pos_;
      connections.push_back(parseConnection());
    }
    elements.push_back(parseView());
    for (;;) {
      skipBlanks();
      // The end is accepted only here, straight after a view. A trailing connection as in "[a]-"
      // goes on to parseConnection and fails there.
      if (atEnd()) break;
      Connection connection = parseConnection();
      skipBlanks();
      if (peek() == '|') {
        connections.push_back(std::move(connection));
        elements.push_back(Element{VisualFormatItem{true, {}, pos_}, {}});
        ++pos_;
        skipBlanks();
        if (!atEnd()) fail("Expected the end of the format after '|'");
        break;
      }
      connections.push_back(std::move(connection));
      elements.push_back(parseView());
    }
    return build(vertical, options, elements, connections);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) { throw VisualFormatError(std::string(format_), pos_, reason); }
  [[noreturn]] void failAt(std::size_t column, const std::string& reason) {
    throw VisualFormatError(std::string(format_), column, reason);
  }
  bool atEnd() const { return pos_ >= format_.size(); }
  // Yields '\0' at the end, so comparisons with a grammar character simply fail there and callers
  // need no separate bounds check.
  char peek() const { return atEnd() ? '\0' : format_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && (format_[pos_] == ' ' || format_[pos_] == '\t')) ++pos_;
  }
  void expect(char c, const char* what) {
    skipBlanks();
    if (peek() != c) fail(std::string("Expected ") + what);
    ++pos_;
  }
  static bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  std::string_view parseName() {
    std::size_t start = pos_;
    if (!isNameStart(peek())) fail("Expected a name");
    while (!atEnd() && isNameChar(format_[pos_])) ++pos_;
    return format_.substr(start, pos_ - start);
  }

  bool atNumber() const {
    char c = peek();
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return true;
    // A sign starts a number only when a digit or a point follows; otherwise the caller tries a
    // name and reports the sign as an error.
    if ((c == '-' || c == '+') && pos_ + 1 < format_.size()) {
      char d = format_[pos_ + 1];
      return std::isdigit(static_cast<unsigned char>(d)) || d == '.';
    }
    return false;
  }

  double parseNumber() {
    std::size_t start = pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    bool digits = false;
    while (!atEnd() && std::isdigit(static_cast<unsigned char>(format_[pos_]))) ++pos_, digits = true;
    if (peek() == '.') {
      ++pos_;
      while (!atEnd() && std::isdigit(static_cast<unsigned char>(format_[pos_]))) ++pos_, digits = true;
    }
    if (!digits) failAt(start, "Expected a number");
    // The exponent is taken only if it has digits. For "5e" the cursor goes back to the 'e',
    // leaving 5 as the number and the letter for the caller to judge.
    if ((peek() == 'e' || peek() == 'E') && pos_ + 1 < format_.size()) {
      std::size_t mark = pos_++;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (std::isdigit(static_cast<unsigned char>(peek()))) {
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(format_[pos_]))) ++pos_;
      } else {
        pos_ = mark;
      }
    }
    std::string_view text = format_.substr(start, pos_ - start);
    // std::from_chars accepts a leading minus but not a plus.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Also refuses numbers that don't fit a double, such as 1e999.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) failAt(start, "Expected a number");
    return value;
  }

  // Reads a literal or looks up a metric. The sign rule applies to literals only: a metric may
  // still supply a negative value.
  double metricOrNumber(bool allowSign) {
    skipBlanks();
    if (atNumber()) {
      std::size_t start = pos_;
      if (!allowSign && (peek() == '-' || peek() == '+')) failAt(start, "Expected a number or a metric name");
      return parseNumber();
    }
    std::size_t start = pos_;
    std::string_view name = parseName();
    std::optional<double> value = lookup_.metric ? lookup_.metric(name) : std::nullopt;
    if (!value) failAt(start, std::string(name) + " is not a key in the metrics dictionary.");
    if (!std::isfinite(*value)) failAt(start, "the metric " + std::string(name) + " is not a finite number");
    return *value;
  }

  Predicate parsePredicate(bool allowViews) {
    Predicate p;
    skipBlanks();
    // With no operator the relation stays equal, so "(100)" and "(==100)" mean the same. The
    // substr calls can't throw, since the cursor never passes the end of the text.
    if (format_.substr(pos_, 2) == "==") {
      pos_ += 2;
    } else if (format_.substr(pos_, 2) == "<=") {
      p.relation = NSLayoutRelation::lessThanOrEqual;
      pos_ += 2;
    } else if (format_.substr(pos_, 2) == ">=") {
      p.relation = NSLayoutRelation::greaterThanOrEqual;
      pos_ += 2;
    }
    skipBlanks();
    if (atNumber()) {
      p.constant = parseNumber();
    } else {
      std::size_t start = pos_;
      std::string_view name = parseName();
      // Metrics are asked first, so a name that is both a metric and a view is read as the metric.
      std::optional<double> value = lookup_.metric ? lookup_.metric(name) : std::nullopt;
      if (value) {
        if (!std::isfinite(*value)) failAt(start, "the metric " + std::string(name) + " is not a finite number");
        p.constant = *value;
      } else if (allowViews && lookup_.hasView && lookup_.hasView(name)) {
        p.view = VisualFormatItem{false, std::string(name), start};
      } else if (allowViews) {
        failAt(start, std::string(name) + " is not a key in the views or metrics dictionary.");
      } else {
        failAt(start, std::string(name) + " is not a key in the metrics dictionary.");
      }
    }
    skipBlanks();
    if (peek() == '@') {
      ++pos_;
      std::size_t start = pos_;
      double priority = metricOrNumber(false);
      if (!(priority >= 1 && priority <= 1000)) failAt(start, "A priority must be between 1 and 1000");
      p.priority = static_cast<NSLayoutPriority>(priority);
    }
    return p;
  }

  // Takes either one bare value or a parenthesised, comma-separated list. The bare form has no
  // relation, priority or sign: "-8-" is fine, but a priority needs "-(8@500)-" and a negative
  // literal "-(-8)-".
  std::vector<Predicate> parsePredicateList(bool allowViews) {
    std::vector<Predicate> list;
    skipBlanks();
    if (peek() != '(') {
      Predicate p;
      p.constant = metricOrNumber(false);
      list.push_back(p);
      return list;
    }
    ++pos_;
    for (;;) {
      list.push_back(parsePredicate(allowViews));
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect(')', "')' or ','");
      return list;
    }
  }

  Element parseView() {
    skipBlanks();
    if (peek() != '[') fail(atEnd() ? "Expected a view" : "Expected '['");
    ++pos_;
    skipBlanks();
    std::size_t start = pos_;
    std::string_view name = parseName();
    // The view has to be known before its predicates are read; a lookup without hasView rejects
    // every view name.
    if (!lookup_.hasView || !lookup_.hasView(name)) failAt(start, std::string(name) + " is not a key in the views dictionary.");
    Element element{VisualFormatItem{false, std::string(name), start}, {}};
    skipBlanks();
    if (peek() == '(') element.sizes = parsePredicateList(true);
    expect(']', "']'");
    return element;
  }

  Connection parseConnection() {
    skipBlanks();
    Connection connection;
    // Neither bracket nor bar is consumed: they belong to the next element, and the empty
    // connection returned means the two touch.
    if (peek() == '[' || peek() == '|') return connection;
    if (peek() != '-') fail(atEnd() ? "Expected a view" : "Expected '-', '[' or '|'");
    ++pos_;
    skipBlanks();
    // A lone dash. With a value, as in "-8-", the second dash is required and is consumed below.
    if (peek() == '[' || peek() == '|') {
      connection.standard = true;
      return connection;
    }
    connection.predicates = parsePredicateList(false);
    expect('-', "'-'");
    return connection;
  }

  // Emits, for each element in order, its size constraints and then the gap to the element before
  // it; alignment constraints come last. "[a(10)]-[b(20)]" gives a's width, b's width, then the
  // gap.
  std::vector<VisualFormatConstraint> build(bool vertical, NSLayoutFormatOptions options,
                                            const std::vector<Element>& elements,
                                            const std::vector<Connection>& connections) {
    using A = NSLayoutAttribute;
    NSLayoutFormatOptions direction = options & NSLayoutFormatDirectionMask;
    // The direction bits have no effect on a vertical format, which runs from top to bottom.
    bool rightToLeft = !vertical && direction == NSLayoutFormatDirectionRightToLeft;
    A lead = vertical ? A::top : (direction == NSLayoutFormatDirectionLeftToRight ? A::left : rightToLeft ? A::right : A::leading);
    A trail = vertical ? A::bottom : (direction == NSLayoutFormatDirectionLeftToRight ? A::right : rightToLeft ? A::left : A::trailing);
    A size = vertical ? A::height : A::width;

    std::vector<VisualFormatConstraint> out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const Element& e = elements[i];
      for (const Predicate& p : e.sizes) {
        VisualFormatConstraint c;
        c.first = e.item;
        c.firstAttribute = size;
        c.relation = p.relation;
        c.priority = p.priority;
        if (p.view) {
          c.second = *p.view;
          c.secondAttribute = size;
        } else {
          c.constant = p.constant;
        }
        out.push_back(c);
      }
      if (i == 0) continue;
      const Element& earlier = elements[i - 1];
      const Connection& link = connections[i - 1];
      std::vector<Predicate> gaps = link.predicates;
      if (link.standard) {
        Predicate p;
        // The edge spacing applies as soon as either neighbour is the superview.
        p.constant = (earlier.item.isSuperview || e.item.isSuperview) ? visualFormatEdgeSpacing : visualFormatSiblingSpacing;
        gaps.push_back(p);
      } else if (gaps.empty()) {
        // A default predicate is a required, equal gap of 0.
        gaps.push_back(Predicate{});
      }
      // A superview is met from the inside, so its edges are swapped: in "|-[a]" its lead edge
      // pairs with a's lead edge, and in "[a]-|" its trail edge with a's trail edge.
      A earlierEdge = earlier.item.isSuperview ? lead : trail;
      A laterEdge = e.item.isSuperview ? trail : lead;
      for (const Predicate& p : gaps) {
        VisualFormatConstraint c;
        // Right to left, the earlier element lies at the larger coordinate, so the two sides are
        // exchanged to keep the constant positive: "[a]-8-[b]" gives a.left = b.right + 8, where
        // the default direction gives b.leading = a.trailing + 8.
        if (rightToLeft) {
          c.first = earlier.item;
          c.firstAttribute = earlierEdge;
          c.second = e.item;
          c.secondAttribute = laterEdge;
        } else {
          c.first = e.item;
          c.firstAttribute = laterEdge;
          c.second = earlier.item;
          c.secondAttribute = earlierEdge;
        }
        c.relation = p.relation;
        c.constant = p.constant;
        c.priority = p.priority;
        out.push_back(c);
      }
    }

    NSLayoutFormatOptions alignment = options & NSLayoutFormatAlignmentMask;
    if (alignment != 0) {
      std::vector<A> attributes;
      for (int bit = 1; bit <= 12; ++bit) {
        if (!(alignment & (NSLayoutFormatOptions{1} << bit))) continue;
        A attribute = static_cast<A>(bit);
        if (isSizeAttribute(attribute)) failAt(0, "Options mask holds an attribute that is no edge or centre");
        bool horizontalEdge = isHorizontalAttribute(attribute);
        // Views may only be aligned across the layout axis. In a horizontal format top passes
        // (false, false), while left is refused (true, false).
        if (horizontalEdge != vertical) {
          failAt(0, vertical ? "Options mask required views to be aligned on a vertical edge, which is not allowed for layout that is also vertical."
                             : "Options mask required views to be aligned on a horizontal edge, which is not allowed for layout that is also horizontal.");
        }
        attributes.push_back(attribute);
      }
      // 0x1e7e is bits 1 to 6 and 9 to 12. Width and height, bits 7 and 8, were refused in the
      // loop, so this catches bits 0 and 13 to 15.
      if (alignment & ~NSLayoutFormatOptions{0x1e7e}) failAt(0, "Options mask holds unknown alignment bits");
      const Element* previous = nullptr;
      // Each view is tied to the one before it, leaving out the superview: three views and two
      // attributes give four constraints, and a single view gives none.
      for (const Element& e : elements) {
        if (e.item.isSuperview) continue;
        if (previous) {
          for (A attribute : attributes) {
            VisualFormatConstraint c;
            c.first = e.item;
            c.firstAttribute = attribute;
            c.second = previous->item;
            c.secondAttribute = attribute;
            out.push_back(c);
          }
        }
        previous = &e;
      }
    }
    return out;
  }

  std::string_view format_;
  const VisualFormatLookup& lookup_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<VisualFormatConstraint> parseVisualFormat(std::string_view format, NSLayoutFormatOptions options,
                                                      const VisualFormatLookup& lookup) {
  return Parser(format, lookup).parse(options);
}

bool isHorizontalAttribute(NSLayoutAttribute a) {
  using A = NSLayoutAttribute;
  return a == A::left || a == A::right || a == A::leading || a == A::trailing || a == A::width || a == A::centerX;
}

bool isVerticalAttribute(NSLayoutAttribute a) {
  using A = NSLayoutAttribute;
  return a == A::top || a == A::bottom || a == A::height || a == A::centerY || a == A::lastBaseline || a == A::firstBaseline;
}

bool isSizeAttribute(NSLayoutAttribute a) { return a == NSLayoutAttribute::width || a == NSLayoutAttribute::height; }

// The table is in the order of the enumerators and must stay so. It holds string literals, so the
// returned pointer remains valid and must not be freed.
const char* attributeName(NSLayoutAttribute a) {
  static const char* names[] = {"notAnAttribute", "left", "right", "top", "bottom", "leading", "trailing",
                                "width", "height", "centerX", "centerY", "lastBaseline", "firstBaseline"};
  int i = static_cast<int>(a);
  return (i >= 0 && i <= 12) ? names[i] : "unknown";
}

}  // namespace appkit
