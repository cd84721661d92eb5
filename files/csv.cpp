#include "files/csv.h"

#include "platform/utf.h"

namespace {

// The Unicode White_Space property.
bool isWhiteSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

template <typename Fields>
void appendRecord(std::string& out, const Fields& fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    if (!csvNeedsQuotes(field)) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
}

}  // namespace

bool csvNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // Only the first code point is looked at, so " a" gets quotes and "a " does not.
  size_t length = 1;
  return isWhiteSpace(decodeUtf8(field, 0, length));
}

void appendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields) { appendRecord(out, fields); }

void appendCsvRecord(std::string& out, const std::vector<std::string>& fields) { appendRecord(out, fields); }

std::string formulaSafe(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
    return std::string(text);
  std::string out;
  out.reserve(text.size() + 1);
  out += '\'';
  out += text;
  return out;
}
