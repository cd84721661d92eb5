#include "search/query.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

using Kind = QueryNode::Kind;

// The filters a word before ":" may name, lower case.
enum class Key { none, ext, size, dm, dc, path, folder, file, content };

Key readKey(std::string_view word) {
  const std::string lower = toLower(word);
  static constexpr std::pair<std::string_view, Key> kKeys[] = {
      {"ext", Key::ext},   {"size", Key::size},     {"dm", Key::dm},     {"dc", Key::dc},
      {"path", Key::path}, {"folder", Key::folder}, {"file", Key::file}, {"content", Key::content},
  };
  for (const auto& [name, key] : kKeys)
    if (name == lower) return key;
  return Key::none;
}

struct Fault {
  QueryError error;
};

// One term as written: its text with the quotes taken out, where it
// starts, and whether any of it was quoted.
struct Written {
  std::string text;
  size_t start = 0;
  size_t valueStart = 0;  // after "key:" when the term names a filter
  bool quoted = false;
  Key key = Key::none;
};

// A day range [first, last].
struct Days {
  Day first;
  Day last;
};

constexpr std::string_view kSizeForm = "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k";
constexpr std::string_view kDateForm =
    ": takes today, yesterday, thisweek, a year (2026), a month (2026-03), a day (2026-03-01) or a..b of those";

class Reader {
 public:
  Reader(std::string_view text, const Day& today) : text_(text), today_(today) {}

  ParsedQuery read() {
    ParsedQuery out;
    QueryNode all{.kind = Kind::all};
    try {
      for (;;) {
        skipSpace();
        if (pos_ >= text_.size()) break;
        all.children.push_back(alternatives());
      }
    } catch (const Fault& fault) {
      return {.error = fault.error};
    }
    if (!all.children.empty()) out.tree = std::move(all);
    out.content = std::move(content_);
    out.contentAt = contentAt_;
    return out;
  }

 private:
  [[noreturn]] void fail(std::string message, size_t at) const { throw Fault{{std::move(message), at}}; }

  // The length of the white space at `at`, 0 when there is none.
  size_t spaceAt(size_t at) const {
    if (at >= text_.size()) return 0;
    size_t length = 1;
    const char32_t cp = decodeUtf8(text_, at, length);
    return cp != kInvalidCodePoint && isWhiteSpace(cp) ? length : 0;
  }

  void skipSpace() {
    while (const size_t length = spaceAt(pos_)) pos_ += length;
  }

  // Terms joined by "|", with white space allowed around each "|".
  QueryNode alternatives() {
    if (text_[pos_] == '|') fail("nothing before |", pos_);
    std::vector<QueryNode> alts;
    std::optional<size_t> contentAt;
    for (;;) {
      const size_t start = pos_;
      std::optional<QueryNode> node = term();
      if (!node) contentAt = start;
      if (node) alts.push_back(std::move(*node));
      const size_t afterTerm = pos_;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '|') {
        pos_ = afterTerm;
        break;
      }
      const size_t bar = pos_++;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] == '|') fail("nothing after |", bar);
    }
    if (contentAt && !alts.empty()) fail("content: cannot be one of several | alternatives", *contentAt);
    if (alts.empty()) return QueryNode{.kind = Kind::all};  // content alone: no test of its own
    if (alts.size() == 1) return std::move(alts.front());
    return QueryNode{.kind = Kind::any, .children = std::move(alts)};
  }

  // One term with the "!"s before it; nullopt for content:, which the
  // reader keeps in `content` instead.
  std::optional<QueryNode> term() {
    size_t negations = 0;
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] == '!') {
      ++negations;
      ++pos_;
    }
    if (negations > 0 && (pos_ >= text_.size() || spaceAt(pos_) || text_[pos_] == '|'))
      fail("nothing after !", pos_ - 1);
    Written w = written();
    if (w.key == Key::content) {
      if (negations > 0) fail("content: cannot be negated with !", start);
      if (!content_.empty()) fail("content: can be given once", w.start);
      if (w.text.empty()) fail("content: needs a text, as content:\"to do\"", w.valueStart);
      content_ = std::move(w.text);
      contentAt_ = w.start;
      return std::nullopt;
    }
    QueryNode node = atom(std::move(w));
    // Two "!"s undo each other: the tree stays shallow however many are written.
    if (negations % 2 == 1) node = QueryNode{.kind = Kind::negate, .children = {std::move(node)}};
    return node;
  }

  // Reads up to the next white space or "|" outside quotes.
  Written written() {
    Written w;
    w.start = pos_;
    bool keyPossible = true;
    while (pos_ < text_.size() && !spaceAt(pos_) && text_[pos_] != '|') {
      const char c = text_[pos_];
      if (c == '"') {
        const size_t close = text_.find('"', pos_ + 1);
        if (close == std::string_view::npos) fail("missing closing \"", pos_);
        w.text.append(text_, pos_ + 1, close - pos_ - 1);
        w.quoted = true;
        keyPossible = false;
        pos_ = close + 1;
        continue;
      }
      if (c == ':' && keyPossible && w.key == Key::none) {
        const Key key = readKey(w.text);
        keyPossible = false;
        if (key != Key::none) {
          w.key = key;
          w.text.clear();
          w.valueStart = ++pos_;
          continue;
        }
      }
      w.text += c;
      ++pos_;
    }
    if (w.quoted && w.text.empty() && w.key == Key::none) fail("nothing between the quotes", w.start);
    return w;
  }

  QueryNode atom(Written w) {
    switch (w.key) {
      case Key::none: return nameTest(std::move(w));
      case Key::ext: return extTest(w);
      case Key::size: return sizeTest(w);
      case Key::dm:
      case Key::dc: return dateTest(w);
      case Key::path:
        if (w.text.empty()) fail("path: needs a word, as path:projects", w.valueStart);
        return QueryNode{.kind = Kind::path, .text = std::move(w.text)};
      case Key::folder:
      case Key::file: {
        QueryNode kind{.kind = w.key == Key::folder ? Kind::folder : Kind::file};
        if (w.text.empty()) return kind;
        return QueryNode{.kind = Kind::all, .children = {std::move(kind), nameTest(std::move(w))}};
      }
      case Key::content: break;  // taken by term()
    }
    return {};
  }

  static QueryNode nameTest(Written w) {
    const bool wild = !w.quoted && w.text.find_first_of("*?") != std::string::npos;
    return QueryNode{.kind = wild ? Kind::wildcard : Kind::name, .text = std::move(w.text)};
  }

  QueryNode extTest(const Written& w) const {
    QueryNode node{.kind = Kind::ext};
    std::string_view rest = w.text;
    while (!rest.empty()) {
      const size_t end = rest.find_first_of(";,");
      std::string_view piece = trimWhiteSpace(rest.substr(0, end));
      if (piece.starts_with('*')) piece.remove_prefix(1);
      if (piece.starts_with('.')) piece.remove_prefix(1);
      if (!piece.empty()) node.exts.push_back(toLower(piece));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    if (node.exts.empty()) fail("ext: needs an extension, as ext:pdf or ext:pdf;docx", w.valueStart);
    std::sort(node.exts.begin(), node.exts.end());
    node.exts.erase(std::unique(node.exts.begin(), node.exts.end()), node.exts.end());
    return node;
  }

  QueryNode sizeTest(const Written& w) const {
    const std::string_view v = w.text;
    const auto size = [&](std::string_view text) {
      const std::optional<std::int64_t> bytes = readSize(text);
      if (!bytes) fail(std::string(kSizeForm), w.valueStart);
      return *bytes;
    };
    QueryNode node{.kind = Kind::size};
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (const size_t dots = v.find(".."); dots != std::string_view::npos) {
      const std::string_view low = v.substr(0, dots), high = v.substr(dots + 2);
      if (low.empty() && high.empty()) fail(std::string(kSizeForm), w.valueStart);
      if (!low.empty()) node.minSize = size(low);
      if (!high.empty()) node.maxSize = size(high);
      if (node.maxSize >= 0 && node.minSize > node.maxSize)
        fail("size: the smaller size comes first, as 1mb..5mb", w.valueStart);
    } else if (v.starts_with(">=")) {
      node.minSize = size(v.substr(2));
    } else if (v.starts_with("<=")) {
      node.maxSize = size(v.substr(2));
    } else if (v.starts_with('>')) {
      const std::int64_t bound = size(v.substr(1));
      if (bound == kMax) fail("size: nothing is larger than that", w.valueStart);
      node.minSize = bound + 1;
    } else if (v.starts_with('<')) {
      const std::int64_t bound = size(v.substr(1));
      if (bound == 0) fail("size: nothing is smaller than 0", w.valueStart);
      node.maxSize = bound - 1;
    } else {
      node.minSize = node.maxSize = size(v.starts_with('=') ? v.substr(1) : v);
    }
    return node;
  }

  // One end of a date range: a word, a year, a month or a day.
  std::optional<Days> days(std::string_view text) const {
    const std::string word = toLower(text);
    const std::int64_t today = dayNumber(today_);
    if (word == "today") return Days{today_, today_};
    if (word == "yesterday") return Days{dayOfNumber(today - 1), dayOfNumber(today - 1)};
    if (word == "thisweek") {
      const std::int64_t monday = today - ((today + 3) % 7 + 7) % 7;
      return Days{dayOfNumber(monday), dayOfNumber(monday + 6)};
    }
    if (text.size() == 4) {
      const std::optional<Day> first = readDay(std::string(text) + "-01-01");
      if (first) return Days{*first, {first->year, 12, 31}};
    } else if (text.size() == 7) {
      const std::optional<Day> first = readDay(std::string(text) + "-01");
      if (first) return Days{*first, dayOfNumber(dayNumber({first->month == 12 ? first->year + 1 : first->year,
                                                             first->month % 12 + 1, 1}) -
                                                  1)};
    } else if (const std::optional<Day> day = readDay(text)) {
      return Days{*day, *day};
    }
    return std::nullopt;
  }

  QueryNode dateTest(const Written& w) const {
    const std::string form = (w.key == Key::dm ? "dm" : "dc") + std::string(kDateForm);
    const auto days = [&](std::string_view text) {
      const std::optional<Days> range = this->days(text);
      if (!range) fail(form, w.valueStart);
      return *range;
    };
    QueryNode node{.kind = Kind::date, .field = w.key == Key::dm ? DateField::modified : DateField::created};
    const std::string_view v = w.text;
    if (const size_t dots = v.find(".."); dots != std::string_view::npos) {
      const std::string_view low = v.substr(0, dots), high = v.substr(dots + 2);
      if (low.empty() && high.empty()) fail(form, w.valueStart);
      if (!low.empty()) node.from = dayText(days(low).first);
      if (!high.empty()) node.to = dayText(days(high).last);
      if (!node.from.empty() && !node.to.empty() && node.from > node.to)
        fail(form.substr(0, 3) + " the earlier day comes first, as 2026-01..2026-03", w.valueStart);
    } else {
      const Days range = days(v);
      node.from = dayText(range.first);
      node.to = dayText(range.last);
    }
    return node;
  }

  std::string_view text_;
  const Day today_;
  size_t pos_ = 0;
  std::string content_;  // of content:, once
  size_t contentAt_ = 0;
};

bool hasWhiteSpace(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 1;
    const char32_t cp = decodeUtf8(text, pos, length);
    if (cp != kInvalidCodePoint && isWhiteSpace(cp)) return true;
    pos += length;
  }
  return false;
}

// Moves one top-level test into the fields of `c` when they can say it
// exactly; false when it has to stay in the tree.
bool foldInto(const QueryNode& node, Criteria& c) {
  switch (node.kind) {
    case Kind::name: {
      // A phrase's space would split it into two words.
      if (node.text.empty() || hasWhiteSpace(node.text)) return false;
      if (trimWhiteSpace(c.Name).empty()) {
        c.NameMode = nameModeWord(NameMode::contains);
        c.Name = node.text;
        return true;
      }
      if (readNameMode(c.NameMode).value_or(NameMode::contains) != NameMode::contains) return false;
      c.Name += ' ';
      c.Name += node.text;
      return true;
    }
    case Kind::ext:
      if (!c.Exts.empty()) return false;
      c.Exts = node.exts;
      return true;
    case Kind::size:
      // A bound of 0 is none in the fields: "exactly 0 bytes" needs the tree.
      if (c.MinSize > 0 || c.MaxSize > 0 || node.maxSize == 0) return false;
      c.MinSize = std::max<std::int64_t>(node.minSize, 0);
      c.MaxSize = std::max<std::int64_t>(node.maxSize, 0);
      return true;
    case Kind::date:
      if (!c.From.empty() || !c.To.empty()) return false;
      c.DateField = dateFieldWord(node.field);
      c.From = node.from;
      c.To = node.to;
      return true;
    case Kind::file:
      c.Folders = false;
      return true;
    case Kind::all: return node.children.empty();  // what content: leaves behind
    default: return false;
  }
}

// True when the test may hold for a folder, so that the walk has to offer
// folders to it: a folder: not negated, or a file: negated.
bool mayTakeFolder(const QueryNode& node, bool negated) {
  if (node.kind == Kind::folder) return !negated;
  if (node.kind == Kind::file) return negated;
  const bool inner = negated != (node.kind == Kind::negate);
  return std::any_of(node.children.begin(), node.children.end(),
                     [&](const QueryNode& child) { return mayTakeFolder(child, inner); });
}

}  // namespace

ParsedQuery parseQuery(std::string_view text, const Day& today) { return Reader(text, today).read(); }

FoldedQuery foldQuery(const ParsedQuery& query, Criteria& base) {
  FoldedQuery out;
  if (!query.content.empty()) {
    if (!base.Content.empty()) {
      out.error = QueryError{"content: is asked for in the query and in the request; give it once", query.contentAt};
      return out;
    }
    base.Content = query.content;
  }
  if (!query.tree) return out;
  QueryNode rest{.kind = Kind::all};
  bool filesOnly = false;
  for (const QueryNode& node : query.tree->children) {
    if (!foldInto(node, base)) rest.children.push_back(node);
    filesOnly = filesOnly || node.kind == Kind::file;
  }
  if (rest.children.empty()) return out;
  if (mayTakeFolder(rest, false)) {
    base.Folders = true;
    // The folders the tree asks for come past the fields now; file: must
    // still keep them out.
    if (filesOnly) rest.children.push_back(QueryNode{.kind = Kind::file});
  }
  out.tree = std::move(rest);
  return out;
}

std::vector<std::string> nameWordsOf(const QueryNode& tree) {
  std::vector<std::string> words;
  if (tree.kind == Kind::name) words.push_back(tree.text);
  if (tree.kind == Kind::negate) return words;
  for (const QueryNode& child : tree.children) {
    std::vector<std::string> inner = nameWordsOf(child);
    words.insert(words.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
  }
  return words;
}

bool treeHolds(const QueryNode& tree, QueryNode::Kind kind) {
  return tree.kind == kind ||
         std::any_of(tree.children.begin(), tree.children.end(),
                     [&](const QueryNode& child) { return treeHolds(child, kind); });
}

bool queryReadsContent(std::string_view text) {
  // No day is asked of a query for its content.
  return !parseQuery(text, Day{1970, 1, 1}).content.empty();
}

size_t codePointsBefore(std::string_view text, size_t at) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < std::min(at, text.size())) {
    size_t length = 1;
    decodeUtf8(text, pos, length);
    pos += length;
    ++count;
  }
  return count;
}
