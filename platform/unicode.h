// Unicode case rules on UTF-8 text, one code point at a time.
#pragma once

#include <string>
#include <string_view>

// The simple case folding of one code point.
char32_t simpleFold(char32_t cp);

// True when both texts have the same number of code points and each pair
// folds to the same code point. Invalid bytes compare as U+FFFD.
bool equalFold(std::string_view a, std::string_view b);

// Appends text lower-cased per code point with the simple lower-case
// mapping; each byte that does not start a valid UTF-8 sequence becomes
// U+FFFD. ASCII runs take a fast path.
void appendLower(std::string& out, std::string_view text);

// Writes the n ASCII bytes at src to dst with their capitals lowered, as
// appendLower lowers them; returns dst + n.
char* lowerAscii(char* dst, const char* src, size_t n);

// Every code point that appendLower turns into `cp`, ascending: `cp`
// itself when it is its own lower case, and its capital forms (for "k"
// also KELVIN SIGN). Never a surrogate, which always reads as U+FFFD.
std::u32string lowerPreimages(char32_t cp);

// The lower-cased copy of text, as appendLower.
std::string toLower(std::string_view text);

// The Unicode White_Space property: the ASCII controls tab to carriage
// return, space, NEL, no-break space and the space separators, lines and
// paragraphs.
bool isWhiteSpace(char32_t cp);

// The text without its leading and trailing white space, without the
// leading only, or without the trailing only; bytes that are not valid
// UTF-8 are never white space.
std::string_view trimWhiteSpace(std::string_view text);
std::string_view trimLeadingWhiteSpace(std::string_view text);
std::string_view trimTrailingWhiteSpace(std::string_view text);
