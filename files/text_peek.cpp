/*
 * Makes a bounded text extract in two steps: peekTextFile gathers the first bytes, and
 * textFromHead judges them without touching the disk. Reading one byte beyond the limit is how the
 * second step learns that the file goes on.
 */
#include "files/text_peek.h"

#include <algorithm>
#include <iterator>

#include "platform/file_reader.h"
#include "platform/utf.h"

namespace {

// Sorted for binary search.
constexpr std::string_view kTextExtensions[] = {
    ".bat", ".c",    ".cfg", ".cmd",  ".conf", ".cpp",  ".cs",  ".css", ".csv", ".go",   ".h",
    ".htm", ".html", ".ini", ".java", ".js",   ".json", ".log", ".md",  ".php", ".ps1",  ".py",
    ".rtf", ".sh",   ".sql", ".srt",  ".ts",   ".tsv",  ".txt", ".vtt", ".xml", ".yaml", ".yml",
};
// Stops the build when an extension is added out of order, since the binary search could then miss
// entries.
static_assert(std::is_sorted(std::begin(kTextExtensions), std::end(kTextExtensions)));

// Counts bytes up to the first invalid sequence: "ab" followed by two of the three bytes of "€"
// gives 2, so a character split by the limit is dropped whole.
size_t validUtf8PrefixLength(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 1;
    if (decodeUtf8(text, pos, length) == kInvalidCodePoint) break;
    pos += length;
  }
  return pos;
}

}  // namespace

std::span<const std::string_view> textExtensions() { return kTextExtensions; }

bool isTextExtension(std::string_view extension) {
  return std::binary_search(std::begin(kTextExtensions), std::end(kTextExtensions), extension);
}

TextPeek textFromHead(std::string_view head) {
  TextPeek out;
  // Exactly 65536 bytes give false, 65537 give true.
  out.truncated = head.size() > kPeekBytes;
  std::string_view kept = head.substr(0, kPeekBytes);
  // Text in UTF-16 usually ends here, as its ASCII characters contain zero bytes.
  if (kept.find('\0') != std::string_view::npos) return out;
  // The mark counts towards the limit, so a full head that has one leaves 65533 bytes.
  if (kept.starts_with(kByteOrderMark)) kept.remove_prefix(kByteOrderMark.size());
  out.kind = TextPeek::Kind::text;
  out.text = std::string(kept.substr(0, validUtf8PrefixLength(kept)));
  return out;
}

TextPeek peekTextFile(const std::string& path) {
  std::optional<FileReader> reader = FileReader::open(path);
  if (!reader) return {TextPeek::Kind::cannotOpen, {}, false};
  std::string head(kPeekBytes + 1, '\0');
  size_t got = 0;
  // One read may deliver less than asked, so reading goes on until the buffer is full or nothing
  // more comes.
  while (got < head.size()) {
    const std::int64_t n = reader->read(head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the unfilled zeros, which would otherwise make any short file look like one without
  // text.
  head.resize(got);
  return textFromHead(head);
}
