// UTF-8 <-> UTF-16 conversion that keeps unpaired surrogates: file names on
// Windows may hold them, and a name read from the system must reach the
// system again unchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 to UTF-16. A three-byte sequence that encodes a lone surrogate
// (ED A0..BF 80..BF) becomes that surrogate unit; any other invalid byte
// becomes U+FFFD. No terminating NUL is added (std::u16string keeps one).
std::u16string utf8ToUtf16(std::string_view text);

// Like utf8ToUtf16, but refuses text holding a NUL character: such text
// would be cut short at a Windows call.
std::optional<std::u16string> utf8ToUtf16NoNul(std::string_view text);

// UTF-16 to UTF-8, read up to the first NUL unit or the end. Surrogate
// pairs become one code point; an unpaired surrogate is written in the
// three-byte form that utf8ToUtf16 reads back.
std::string utf16ToUtf8(std::u16string_view text);

// Decodes one code point of well-formed UTF-8 at text[pos]. Returns the
// code point and sets length to the bytes used; an invalid or truncated
// sequence (including encoded surrogates) returns -1 with length 1.
char32_t decodeUtf8(std::string_view text, size_t pos, size_t& length);
inline constexpr char32_t kInvalidCodePoint = static_cast<char32_t>(-1);

// True when every byte of text is part of a sequence decodeUtf8 reads: a
// name that is not (bytes a Linux name may hold, or an unpaired surrogate
// kept from a Windows name) cannot be written in JSON as it is.
bool isValidUtf8(std::string_view text);

// The first position at or after pos (at most text.size()), and the last
// at or before it (at least 0), that holds no continuation byte: cutting
// there splits no well-formed character, so each side decodes as it does
// within the whole.
size_t characterStartAtOrAfter(std::string_view text, size_t pos);
size_t characterStartAtOrBefore(std::string_view text, size_t pos);

// How many bytes at the end of data begin a character that is not complete
// yet: a lead byte followed by fewer continuation bytes than it announces
// (at most 3). Anything else (ASCII, a complete character, bytes that can
// never start a character) reads the same whether or not more follows.
size_t cutCharacterLength(std::string_view data);

// Hands text to `take` in pieces of at most `most` bytes (at least 4), each
// ending where a character starts, so that no well-formed character is
// split (a run of bytes that starts none is cut after `most`). Unless the
// text is `complete`, it may go on: pieces are handed only while more than
// `most` bytes remain, and the rest (at least one byte) is left. Stops once
// `take` returns false. Returns the bytes handed.
size_t cutIntoPieces(std::string_view text, size_t most, bool complete,
                     const std::function<bool(std::string_view)>& take);

// U+FEFF in UTF-8, the byte-order mark: at the start of a file it marks
// the text as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Appends the UTF-8 form of a code point (surrogates in three-byte form).
void appendUtf8(std::string& out, char32_t cp);

// Writes text into a fixed-width UTF-16 field of `units` units (> 0) so that
// it always ends with a NUL: whole when it fits with its NUL, else its first
// units-1 units (even if that splits a surrogate pair). Text holding a NUL
// character leaves the field untouched.
void copyU16(char16_t* field, size_t units, std::string_view text);
