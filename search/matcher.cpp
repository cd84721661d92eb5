#include "search/matcher.h"

#include <re2/re2.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "platform/accent_fold.h"
#include "platform/unicode.h"
#include "platform/utf.h"
#include "search/query.h"

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

// Calls visit(word) for each run of code points that are not white space;
// an invalid byte belongs to a word.
template <typename Visit>
void forEachWord(std::string_view text, Visit visit) {
  size_t start = npos;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 1;
    const char32_t cp = decodeUtf8(text, pos, length);
    const bool space = cp != kInvalidCodePoint && isWhiteSpace(cp);
    if (space && start != npos) {
      visit(text.substr(start, pos - start));
      start = npos;
    } else if (!space && start == npos) {
      start = pos;
    }
    pos += length;
  }
  if (start != npos) visit(text.substr(start));
}

// The view lasts until the next call on the same thread: the tests run
// per directory entry on every walker thread and must not allocate each time.
std::string_view lowered(std::string_view text) {
  thread_local std::string buffer;
  buffer.clear();
  appendLower(buffer, text);
  return buffer;
}

// How the name and path tests see a text, the user's words and each
// entry's name and path alike: lowered unless case matters, and without
// accents when they are ignored.
void appendComparedForm(std::string& out, std::string_view text, bool matchCase, bool ignoreAccents) {
  if (ignoreAccents) {
    appendUnaccented(out, text, !matchCase);
  } else if (matchCase) {
    out.append(text);
  } else {
    appendLower(out, text);
  }
}

std::string comparedForm(std::string_view text, bool matchCase, bool ignoreAccents) {
  std::string out;
  appendComparedForm(out, text, matchCase, ignoreAccents);
  return out;
}

// An entry's name in its compared form, without a copy when it is that
// already. Same lifetime as lowered().
std::string_view comparedName(std::string_view name, bool matchCase, bool ignoreAccents) {
  if (matchCase && !ignoreAccents) return name;
  thread_local std::string buffer;
  buffer.clear();
  appendComparedForm(buffer, name, matchCase, ignoreAccents);
  return buffer;
}

// RE2 matches nothing at a byte that is not UTF-8, so even "*" would miss
// a legacy-encoded Linux name or a Windows name holding an unpaired
// surrogate. Each such byte is matched as U+FFFD instead, as lower-casing
// treats it. Same lifetime as lowered().
std::string_view asValidUtf8(std::string_view text) {
  size_t pos = 0;
  size_t length = 1;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else if (decodeUtf8(text, pos, length) != kInvalidCodePoint) {
      pos += length;
    } else {
      break;
    }
  }
  if (pos == text.size()) return text;
  thread_local std::string buffer;
  buffer.assign(text, 0, pos);
  while (pos < text.size()) {
    if (decodeUtf8(text, pos, length) == kInvalidCodePoint) {
      appendUtf8(buffer, 0xFFFD);
    } else {
      buffer.append(text, pos, length);
    }
    pos += length;
  }
  return buffer;
}

// The last extension, dot included; empty when a separator or the start
// comes before any dot. Byte-wise is safe: UTF-8 continuation bytes are
// never '.', '/' or '\\'.
std::string_view lastExtension(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    const char c = name[i];
    if (c == '.') return name.substr(i);
    if (c == '/' || c == '\\') break;
  }
  return {};
}

// Whether a file name's last extension is one of `exts` (sorted, lower
// case, no dot); a name without one has none of them.
bool hasExtension(std::string_view name, const std::vector<std::string>& exts) {
  std::string_view ext = lastExtension(name);
  if (ext.empty()) return false;
  ext.remove_prefix(1);
  return std::binary_search(exts.begin(), exts.end(), lowered(ext), std::less<>());
}

// The size bounds, inclusive. A folder has no size: a lower bound above 0
// keeps it out, an upper one alone does not.
bool sizeFits(const FileInfo& info, std::optional<std::int64_t> minSize, std::optional<std::int64_t> maxSize) {
  if (info.isDir) return !minSize || *minSize <= 0;
  return (!minSize || info.size >= *minSize) && (!maxSize || info.size <= *maxSize);
}

// A bound of the request's fields, where 0 or less is none.
std::optional<std::int64_t> fieldBound(std::int64_t bound) {
  return bound > 0 ? std::optional<std::int64_t>(bound) : std::nullopt;
}

// A bound of a query's size test, where -1 is none.
std::optional<std::int64_t> queryBound(std::int64_t bound) {
  return bound >= 0 ? std::optional<std::int64_t>(bound) : std::nullopt;
}

bool dateFits(std::int64_t t, const std::optional<std::int64_t>& fromMs, const std::optional<std::int64_t>& toMs) {
  return (!fromMs || t >= *fromMs) && (!toMs || t < *toMs);
}

// The name a pattern is matched against: case is the pattern's own
// option, so only the accents go when they are ignored. Same lifetime as
// lowered().
std::string_view patternCandidate(std::string_view name, bool ignoreAccents) {
  return ignoreAccents ? comparedName(name, true, true) : asValidUtf8(name);
}

// Each character stands for itself except "*" and "?"; a byte that is not
// UTF-8 becomes U+FFFD, as asValidUtf8 makes it in candidate names, so the
// pattern always compiles and still matches the name it came from.
std::string wildcardPattern(std::string_view glob) {
  std::string p = "^";
  size_t pos = 0;
  while (pos < glob.size()) {
    const auto c = static_cast<unsigned char>(glob[pos]);
    if (c >= 0x80) {
      size_t length = 1;
      if (decodeUtf8(glob, pos, length) == kInvalidCodePoint) {
        appendUtf8(p, 0xFFFD);
      } else {
        p.append(glob, pos, length);
      }
      pos += length;
      continue;
    }
    ++pos;
    if (c == '*') {
      p += ".*";
    } else if (c == '?') {
      p += '.';
    } else if (c == '\0') {
      p += "\\x00";
    } else {
      const bool word =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!word) p += '\\';
      p += static_cast<char>(c);
    }
  }
  p += '$';
  return p;
}

// The page shows these texts to the user, in the wording users of other
// RE2-syntax tools already know.
std::string_view errorReason(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape: return "invalid escape sequence";
    case RE2::ErrorBadCharClass: return "invalid character class";
    case RE2::ErrorBadCharRange: return "invalid character class range";
    case RE2::ErrorMissingBracket: return "missing closing ]";
    case RE2::ErrorMissingParen: return "missing closing )";
    case RE2::ErrorUnexpectedParen: return "unexpected )";
    case RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument: return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize: return "invalid repeat count";
    case RE2::ErrorRepeatOp: return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp: return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8: return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture: return "invalid named capture";
    case RE2::ErrorPatternTooLarge: return "expression too large";
    case RE2::NoError:
    case RE2::ErrorInternal: break;
  }
  return "regexp/syntax: internal error";
}

// The compiled pattern, or the error text when it does not compile. Case
// is ignored by the engine's option rather than a "(?i)" written before
// the pattern, so that the part an error names is the user's own text.
std::optional<std::string> compilePattern(const std::string& pattern, bool matchCase,
                                          std::shared_ptr<const re2::RE2>& out) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(matchCase);
  auto re = std::make_shared<const re2::RE2>(pattern, options);
  if (re->ok()) {
    out = std::move(re);
    return std::nullopt;
  }
  std::string_view part = re->error_arg();
  // RE2 names no fragment for these two; the whole expression is at fault.
  if (part.empty() &&
      (re->error_code() == RE2::ErrorBadUTF8 || re->error_code() == RE2::ErrorPatternTooLarge)) {
    part = pattern;
  }
  std::string error = "error parsing regexp: ";
  error += errorReason(re->error_code());
  error += ": `";
  error += part;
  error += '`';
  return error;
}

std::optional<std::int64_t> mktimeMidnight(int y, int m, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// Local midnight of a valid date in Unix seconds. The Windows C runtime's
// mktime covers only 1970 to 3000; beyond that the zone's offset on the
// nearest day it covers stands in, so a far date still bounds the search.
std::int64_t localMidnight(int y, int m, int d) {
  if (const auto t = mktimeMidnight(y, m, d)) return *t;
  const bool early = y < 1970;
  const int refY = early ? 1970 : 3000, refM = early ? 1 : 12, refD = early ? 2 : 30;
  const auto ref = mktimeMidnight(refY, refM, refD);
  const std::int64_t eastOffset = ref ? dayNumber({refY, refM, refD}) * 86400 - *ref : 0;
  return dayNumber({y, m, d}) * 86400 - eastOffset;
}

// Local midnight of a day that reads, in Unix milliseconds.
std::optional<std::int64_t> localMidnightMs(std::string_view text) {
  const std::optional<Day> day = readDay(text);
  if (!day) return std::nullopt;
  return localMidnight(day->year, day->month, day->day) * 1000;
}

}  // namespace

// A query's tree with everything that depends only on the request made
// once: words in their compared form, compiled wildcards, date instants.
struct QueryTest {
  QueryNode::Kind kind = QueryNode::Kind::all;
  std::vector<QueryTest> children;
  std::string text;  // name and path words as comparedForm makes them
  std::shared_ptr<const re2::RE2> re;
  std::vector<std::string> exts;
  std::int64_t minSize = -1;
  std::int64_t maxSize = -1;
  bool created = false;
  std::optional<std::int64_t> fromMs;
  std::optional<std::int64_t> toMs;
};

namespace {

// `error` is set when a wildcard does not compile: it always does but for
// its size, which a long command-line query can reach.
QueryTest compileQuery(const QueryNode& node, bool matchCase, bool ignoreAccents, std::optional<std::string>& error) {
  QueryTest t{.kind = node.kind,
              .text = comparedForm(node.text, matchCase, ignoreAccents),
              .exts = node.exts,
              .minSize = node.minSize,
              .maxSize = node.maxSize,
              .created = node.field == DateField::created,
              .fromMs = localMidnightMs(node.from)};
  if (const auto to = localMidnightMs(node.to)) t.toMs = *to + kDayMs;
  if (node.kind == QueryNode::Kind::wildcard && !error &&
      compilePattern(wildcardPattern(comparedForm(node.text, true, ignoreAccents)), matchCase, t.re))
    error = "a wildcard is too long for the pattern engine";
  for (const QueryNode& child : node.children)
    t.children.push_back(compileQuery(child, matchCase, ignoreAccents, error));
  return t;
}

// The entry a query's tree is put to; its name and path are brought to
// their compared form once, when a test first asks (buffers apart from
// lowered()'s).
struct QueryEntry {
  std::string_view name;
  std::string_view path;
  const FileInfo& info;
  bool matchCase;
  bool ignoreAccents;
  std::optional<std::string_view> foldedName{};
  std::optional<std::string_view> foldedPath{};

  std::string_view comparedName() {
    if (!foldedName) foldedName = foldInto(nameBuffer(), name);
    return *foldedName;
  }
  std::string_view comparedPath() {
    if (!foldedPath) foldedPath = foldInto(pathBuffer(), path);
    return *foldedPath;
  }

 private:
  static std::string& nameBuffer() {
    thread_local std::string buffer;
    return buffer;
  }
  static std::string& pathBuffer() {
    thread_local std::string buffer;
    return buffer;
  }
  std::string_view foldInto(std::string& buffer, std::string_view text) const {
    if (matchCase && !ignoreAccents) return text;
    buffer.clear();
    appendComparedForm(buffer, text, matchCase, ignoreAccents);
    return buffer;
  }
};

bool holds(const QueryTest& t, QueryEntry& e) {
  using Kind = QueryNode::Kind;
  switch (t.kind) {
    case Kind::all:
      return std::all_of(t.children.begin(), t.children.end(), [&](const QueryTest& c) { return holds(c, e); });
    case Kind::any:
      return std::any_of(t.children.begin(), t.children.end(), [&](const QueryTest& c) { return holds(c, e); });
    case Kind::negate: return !holds(t.children.front(), e);
    case Kind::name: return e.comparedName().find(t.text) != npos;
    case Kind::wildcard: return RE2::PartialMatch(patternCandidate(e.name, e.ignoreAccents), *t.re);
    case Kind::path: return e.comparedPath().find(t.text) != npos;
    case Kind::ext: return !e.info.isDir && hasExtension(e.name, t.exts);
    case Kind::size: return sizeFits(e.info, queryBound(t.minSize), queryBound(t.maxSize));
    case Kind::date: return dateFits(t.created ? e.info.createdMs : e.info.modifiedMs, t.fromMs, t.toMs);
    case Kind::folder: return e.info.isDir;
    case Kind::file: return !e.info.isDir;
  }
  return false;
}

}  // namespace

MatcherOrError newMatcher(const Criteria& request) {
  Criteria c = request;
  std::shared_ptr<const QueryTest> query;
  if (!trimWhiteSpace(request.Query).empty()) {
    const ParsedQuery parsed = parseQuery(request.Query, localToday());
    FoldedQuery folded = parsed.error ? FoldedQuery{} : foldQuery(parsed, c);
    if (const auto& error = parsed.error ? parsed.error : folded.error)
      return {std::nullopt, "query: " + error->message, codePointsBefore(request.Query, error->at)};
    if (folded.tree) {
      std::optional<std::string> error;
      query = std::make_shared<const QueryTest>(compileQuery(*folded.tree, c.MatchCase, !c.Accents, error));
      if (error) return {std::nullopt, "query: " + *error};
    }
  }

  Matcher m;
  m.matchCase_ = c.MatchCase;
  m.ignoreAccents_ = !c.Accents;
  // A duplicates search compares files only, whatever its query asks.
  m.folders_ = c.Folders && !c.Duplicates;
  m.useCreated_ = readDateField(c.DateField) == DateField::created;
  m.minSize_ = c.MinSize;
  m.maxSize_ = c.MaxSize;
  m.query_ = std::move(query);

  // Without accents the user's text loses them as every candidate does,
  // patterns included: "é" in an expression then finds "e" and "é" alike.
  // A pattern keeps its case, which is the engine's option.
  const std::string name = comparedForm(c.Name, true, m.ignoreAccents_);
  const std::string_view trimmed = trimWhiteSpace(name);
  m.name_ = comparedForm(trimmed, c.MatchCase, false);
  if (!m.name_.empty()) {
    // A word that names no mode reads as contains, the page's default.
    const NameMode mode = readNameMode(c.NameMode).value_or(NameMode::contains);
    if (mode == NameMode::regex || mode == NameMode::wildcard) {
      // A regex is the user's own text, spaces and case included.
      const std::string pattern = mode == NameMode::wildcard ? wildcardPattern(trimmed) : name;
      if (auto error = compilePattern(pattern, c.MatchCase, m.re_)) return {std::nullopt, std::move(*error)};
    } else {
      m.mode_ = mode;
      if (mode == NameMode::contains) {
        forEachWord(m.name_, [&](std::string_view word) { m.words_.emplace_back(word); });
      }
    }
  }

  for (const std::string& raw : c.Exts) {
    std::string_view ext = trimWhiteSpace(raw);
    if (ext.starts_with('.')) ext.remove_prefix(1);
    ext = trimWhiteSpace(ext);
    if (!ext.empty()) m.exts_.push_back(toLower(ext));
  }
  std::sort(m.exts_.begin(), m.exts_.end());
  m.exts_.erase(std::unique(m.exts_.begin(), m.exts_.end()), m.exts_.end());

  m.fromMs_ = localMidnightMs(c.From);
  if (const auto to = localMidnightMs(c.To)) m.toMs_ = *to + kDayMs;

  // The needle keeps its white space: it is part of the text to find.
  if (!c.Content.empty()) m.content_ = toCompared(c.Content, m.ignoreAccents_);
  m.docs_ = c.Docs;

  std::string_view rest = c.Exclude;
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string_view piece = trimWhiteSpace(rest.substr(0, comma));
    if (!piece.empty()) m.excl_.push_back(toLower(piece));
    if (comma == npos) break;
    rest.remove_prefix(comma + 1);
  }

  return {std::optional<Matcher>(std::move(m)), {}};
}

bool Matcher::matchName(std::string_view name) const {
  if (name_.empty()) return true;
  // Case is the pattern's own "(?i)" flag, never a lower-cased candidate.
  if (re_)
    return RE2::PartialMatch(patternCandidate(name, ignoreAccents_), *re_);
  const std::string_view candidate = comparedName(name, matchCase_, ignoreAccents_);
  switch (mode_) {
    case NameMode::starts: return candidate.starts_with(name_);
    case NameMode::exact: {
      if (candidate == name_) return true;
      const std::string_view ext = lastExtension(candidate);
      return !ext.empty() && candidate.substr(0, candidate.size() - ext.size()) == name_;
    }
    case NameMode::contains:
    case NameMode::wildcard:  // answered by re_
    case NameMode::regex: break;
  }
  return std::all_of(words_.begin(), words_.end(),
                     [&](const std::string& word) { return candidate.find(word) != npos; });
}

bool Matcher::excluded(std::string_view fullPath) const {
  if (excl_.empty()) return false;
  const std::string_view path = lowered(fullPath);
  return std::any_of(excl_.begin(), excl_.end(),
                     [&](const std::string& fragment) { return path.find(fragment) != npos; });
}

bool Matcher::matchTypeSizeDate(std::string_view name, const FileInfo& info) const {
  if (info.isDir) {
    // A folder has no type or size, so a request for either, or for
    // content, can only be answered by files.
    if (!folders_ || !exts_.empty() || minSize_ > 0 || !content_.empty()) return false;
  } else {
    if (!exts_.empty() && !hasExtension(name, exts_)) return false;
    if (!sizeFits(info, fieldBound(minSize_), fieldBound(maxSize_))) return false;
  }
  if (!fromMs_ && !toMs_) return true;
  return dateFits(useCreated_ ? info.createdMs : info.modifiedMs, fromMs_, toMs_);
}

bool Matcher::matchQuery(std::string_view name, std::string_view fullPath, const FileInfo& info) const {
  if (!query_) return true;
  QueryEntry entry{
      .name = name, .path = fullPath, .info = info, .matchCase = matchCase_, .ignoreAccents = ignoreAccents_};
  return holds(*query_, entry);
}
