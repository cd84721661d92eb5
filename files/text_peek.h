// The quick preview of a plain-text file: which extensions count as plain
// text, and the extract made of a file's first bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The most bytes an extract holds.
inline constexpr std::size_t kPeekBytes = 65536;

// The lower-case extensions (with their dot) that are previewed as plain
// text, sorted; the page learns them from /api/info.
std::span<const std::string_view> textExtensions();

// True for one of textExtensions().
bool isTextExtension(std::string_view extension);

struct TextPeek {
  enum class Kind {
    text,        // `text` and `truncated` are the extract
    none,        // the bytes hold a zero: no text to show
    cannotOpen,  // the file could not be opened
  };
  Kind kind = Kind::none;
  std::string text;
  bool truncated = false;
};

// The extract of a file whose first bytes, as read, are `head` (at most
// kPeekBytes + 1 of them; one more than kPeekBytes means the file goes on):
// none when a kept byte is zero; else the kept bytes without a leading
// UTF-8 byte-order mark, cut to their longest valid UTF-8 prefix.
TextPeek textFromHead(std::string_view head);

// Reads the file's first kPeekBytes + 1 bytes (a read error ends the
// reading, and what arrived counts) and makes their extract; cannotOpen
// when the path cannot be opened as a regular file.
TextPeek peekTextFile(const std::string& path);
