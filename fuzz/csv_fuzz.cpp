// The CSV writer: fields cut from the input at NUL bytes are written as one
// record, which a strict reader must split back into the same fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/csv.h"

namespace {

// Reads one record as a spreadsheet does; false when the text is not one
// well-formed record ending in a line feed.
bool readRecord(std::string_view text, std::vector<std::string>& fields) {
  size_t pos = 0;
  for (;;) {
    std::string field;
    if (pos < text.size() && text[pos] == '"') {
      for (++pos;; ++pos) {
        if (pos >= text.size()) return false;
        if (text[pos] != '"') {
          field += text[pos];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
          field += '"';
          ++pos;
        } else {
          ++pos;
          break;
        }
      }
    } else {
      const size_t end = text.find_first_of(",\n\"\r", pos);
      if (end == std::string_view::npos || text[end] == '"' || text[end] == '\r') return false;
      field.assign(text.substr(pos, end - pos));
      pos = end;
    }
    fields.push_back(std::move(field));
    if (pos >= text.size()) return false;
    if (text[pos] == '\n') return pos + 1 == text.size();
    if (text[pos] != ',') return false;
    ++pos;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t nul = input.find('\0', start);
    fields.push_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  // The writer takes a fixed list; four fields cover separators between,
  // before and after empty and quoted ones.
  fields.resize(4);
  std::string out;
  appendCsvRecord(out, {fields[0], fields[1], fields[2], fields[3]});
  std::vector<std::string> back;
  if (!readRecord(out, back) || back.size() != 4) std::abort();
  for (size_t i = 0; i < 4; ++i) {
    if (back[i] != fields[i]) std::abort();
  }
  return 0;
}
