#include "search/records.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/json_writer.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace {

using Json = nlohmann::json;

// JSON null counts as a wrong type everywhere: the page never sends it, so
// a null means a request built by something else, which is refused whole.
bool readValue(const Json& value, std::string& field) {
  if (!value.is_string()) return false;
  field = value.get_ref<const std::string&>();
  return true;
}

bool readValue(const Json& value, bool& field) {
  if (!value.is_boolean()) return false;
  field = value.get<bool>();
  return true;
}

// The reader keeps written fractions and exponents as floating-point
// values even when they are whole ("1.0", "1e3"); the page only ever sends
// integer literals, so any float is refused rather than silently cut.
bool readValue(const Json& value, std::int64_t& field) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    field = static_cast<std::int64_t>(n);
    return true;
  }
  if (!value.is_number_integer()) return false;
  field = value.get<std::int64_t>();
  return true;
}

bool readValue(const Json& value, std::vector<std::string>& field) {
  if (!value.is_array()) return false;
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return false;
    items.push_back(item.get_ref<const std::string&>());
  }
  field = std::move(items);
  return true;
}

template <typename T>
bool readField(const Json& object, const char* key, T& field) {
  const auto it = object.find(key);
  return it == object.end() || readValue(*it, field);
}

void appendInt(std::string& out, std::int64_t n) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

// A root the walk can take: blank (skipped), a bare drive (its root) or a
// path that names one place. A relative path would be read against the
// server's working folder, which the user never chose.
bool acceptableRoot(std::string_view raw) {
  const std::string_view root = trimWhiteSpace(raw);
  return root.empty() || isBareDrive(root) || isAbsolutePath(root);
}

// What a text that held bytes other than UTF-8 was exactly: its bytes as
// a quoted base64 string.
void appendBytesString(std::string& out, std::string_view bytes) {
  out += '"';
  out += base64Text(bytes);
  out += '"';
}

// What a stream remembers of the lines it sent, at most, its table of
// them included: some 100,000 lines of a common length.
constexpr size_t kSentLinesBytes = 8 * 1024 * 1024;

void appendPackedList(std::string& out, const std::vector<Result>& list, size_t begin, size_t end,
                      SentLines* lines) {
  end = std::min(end, list.size());
  std::vector<std::string_view> dirs;
  std::unordered_map<std::string_view, size_t> dirIndex;
  size_t dir = 0;
  out += R"({"hits":[)";
  for (size_t i = begin; i < end; ++i) {
    const Result& r = list[i];
    // Hits of one folder mostly come together: the last folder's number
    // serves them without a lookup.
    if (dirs.empty() || dirs[dir] != r.Dir) {
      const auto [it, fresh] = dirIndex.try_emplace(r.Dir, dirs.size());
      if (fresh) dirs.push_back(r.Dir);
      dir = it->second;
    }
    if (i != begin) out += ',';
    out += '[';
    const bool exactName = appendJsonString(out, r.Name);
    out += ',';
    appendInt(out, static_cast<std::int64_t>(dir));
    out += ',';
    appendInt(out, r.Size);
    out += ',';
    appendInt(out, r.Modified);
    out += ',';
    appendInt(out, r.Created);
    const bool line = !r.Line.empty();
    if (r.IsDir || r.Group != 0 || !exactName || line) out += r.IsDir ? ",1" : ",0";
    if (r.Group != 0 || !exactName || line) {
      out += ',';
      appendInt(out, r.Group);
    }
    if (!exactName) {
      out += ',';
      appendBytesString(out, r.Name);
    } else if (line) {
      out += ",0";
    }
    if (line) {
      out += ',';
      if (lines) {
        lines->append(out, r.Line);
      } else {
        appendJsonString(out, r.Line);
      }
    }
    out += ']';
  }
  out += R"(],"dirs":[)";
  std::vector<size_t> inexactDirs;
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i != 0) out += ',';
    if (!appendJsonString(out, dirs[i])) inexactDirs.push_back(i);
  }
  out += ']';
  if (!inexactDirs.empty()) {
    out += R"(,"dirs64":[)";
    for (const size_t i : inexactDirs) {
      if (i != inexactDirs.front()) out += ',';
      out += '[';
      appendInt(out, static_cast<std::int64_t>(i));
      out += ',';
      appendBytesString(out, dirs[i]);
      out += ']';
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

std::optional<Criteria> decodeCriteria(std::string_view json) {
  const Json doc = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  Criteria c;
  const bool ok = readField(doc, "roots", c.Roots) && readField(doc, "name", c.Name) &&
                  readField(doc, "nameMode", c.NameMode) && readField(doc, "matchCase", c.MatchCase) &&
                  readField(doc, "exts", c.Exts) && readField(doc, "minSize", c.MinSize) &&
                  readField(doc, "maxSize", c.MaxSize) && readField(doc, "dateField", c.DateField) &&
                  readField(doc, "from", c.From) && readField(doc, "to", c.To) &&
                  readField(doc, "hidden", c.Hidden) && readField(doc, "subfolders", c.Subfolders) &&
                  readField(doc, "folders", c.Folders) && readField(doc, "exclude", c.Exclude) &&
                  readField(doc, "content", c.Content) && readField(doc, "duplicates", c.Duplicates) &&
                  readField(doc, "docs", c.Docs) && readField(doc, "query", c.Query) &&
                  readField(doc, "accents", c.Accents) && readField(doc, "firstLine", c.FirstLine);
  if (!ok || !std::all_of(c.Roots.begin(), c.Roots.end(), acceptableRoot)) return std::nullopt;
  return c;
}

void appendResultJson(std::string& out, const Result& r) {
  out += R"({"n":)";
  const bool exactName = appendJsonString(out, r.Name);
  out += R"(,"d":)";
  const bool exactDir = appendJsonString(out, r.Dir);
  out += R"(,"s":)";
  appendInt(out, r.Size);
  out += R"(,"m":)";
  appendInt(out, r.Modified);
  out += R"(,"c":)";
  appendInt(out, r.Created);
  if (r.IsDir) out += R"(,"f":true)";
  if (r.Group != 0) {
    out += R"(,"g":)";
    appendInt(out, r.Group);
  }
  if (!r.Line.empty()) {
    out += R"(,"l":)";
    appendJsonString(out, r.Line);
  }
  if (!exactName) {
    out += R"(,"n64":)";
    appendBytesString(out, r.Name);
  }
  if (!exactDir) {
    out += R"(,"d64":)";
    appendBytesString(out, r.Dir);
  }
  out += '}';
}

void appendResultListJson(std::string& out, const std::vector<Result>& list, size_t begin, size_t end) {
  end = std::min(end, list.size());
  out += '[';
  for (size_t i = begin; i < end; ++i) {
    if (i != begin) out += ',';
    appendResultJson(out, list[i]);
  }
  out += ']';
}

void SentLines::append(std::string& out, std::string_view line) {
  const size_t hash = std::hash<std::string_view>{}(line);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask; slots_[i].number != 0; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.hash == hash && std::string_view(text_).substr(slot.at, slot.size) == line) {
      appendInt(out, slot.number);
      return;
    }
  }
  appendJsonString(out, line);
  ++sent_;
  remember(hash, line);
}

void SentLines::remember(size_t hash, std::string_view line) {
  const size_t grown = (remembered_ + 1) * 2 > slots_.size() ? 2 * slots_.size() : slots_.size();
  if (text_.size() + line.size() + grown * sizeof(Slot) > kSentLinesBytes) return;
  if (grown != slots_.size()) {
    std::vector<Slot> old(grown);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.number == 0) continue;
      size_t i = slot.hash & (grown - 1);
      while (slots_[i].number != 0) i = (i + 1) & (grown - 1);
      slots_[i] = slot;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].number != 0) i = (i + 1) & mask;
  slots_[i] = {hash, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(line.size()), sent_};
  // Grown by doubling, but never past the bound.
  if (text_.size() + line.size() > text_.capacity())
    text_.reserve(std::min(kSentLinesBytes, std::max(2 * text_.capacity(), text_.size() + line.size())));
  text_ += line;
  ++remembered_;
}

void appendPackedResultListJson(std::string& out, const std::vector<Result>& list, size_t begin, size_t end) {
  appendPackedList(out, list, begin, end, nullptr);
}

void appendPackedResultListJson(std::string& out, const std::vector<Result>& list, size_t begin, size_t end,
                                SentLines& lines) {
  appendPackedList(out, list, begin, end, &lines);
}

void appendProgressJson(std::string& out, const Progress& p) {
  out += R"({"scanned":)";
  appendInt(out, p.Scanned);
  out += R"(,"found":)";
  appendInt(out, p.Found);
  out += R"(,"dir":)";
  appendJsonString(out, p.Dir);
  out += R"(,"phase":)";
  appendJsonString(out, p.Phase);
  out += '}';
}

std::string resultPath(const Result& r) {
  std::string path;
  path.reserve(r.Dir.size() + 1 + r.Name.size());
  appendResultPath(path, r);
  return path;
}

void appendResultPath(std::string& out, const Result& r) {
  const char sep = pathSeparator();
  out += r.Dir;
  if (r.Dir.empty() || r.Dir.back() != sep) out += sep;
  out += r.Name;
}
