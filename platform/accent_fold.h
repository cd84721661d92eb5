// Letters compared without their accents: each code point read as its
// canonical decomposition (NFD) less the nonspacing marks in it (general
// category Mn), so that "réunion" reads "reunion" whether its "é" is one
// code point or an "e" and a combining acute, as some systems store names.
#pragma once

#include <string>
#include <string_view>

// Appends the accent-free form of one code point: its canonical
// decomposition without nonspacing marks (nothing for a mark of its own),
// each code point of it lowered as appendLower lowers it when `lower`.
// Hangul syllables, whose decomposition into jamo holds no mark, stay
// whole; so do code points that have no decomposition (CJK, "ß"). The form
// is its own form again: folding twice changes nothing.
void appendUnaccentedCodePoint(std::string& out, char32_t cp, bool lower);

// Appends text with every code point so replaced; each byte that does not
// start a valid UTF-8 sequence becomes U+FFFD. Characters stand alone, so
// text may be folded in pieces cut between characters. ASCII runs are
// lowered eight bytes at a time, and the forms of the Basic Multilingual
// Plane are looked up in a table made at the first call. Safe on any
// number of threads.
void appendUnaccented(std::string& out, std::string_view text, bool lower);

// True when the lowered form of cp is empty or holds an ASCII byte: the
// only characters beyond ASCII in which, or across which, a needle of
// ASCII alone can be found once accents are left out. Every other one
// folds to a character beyond ASCII, which no such match can hold. The
// form of such a character is never longer than its own UTF-8 bytes.
bool touchesAscii(char32_t cp);

// The folded copy of text, as appendUnaccented.
std::string toUnaccented(std::string_view text, bool lower);

// How a search ignoring case lowers what it compares: per code point as
// appendLower does, or with accents left out too.
void appendCompared(std::string& out, std::string_view text, bool ignoreAccents);
std::string toCompared(std::string_view text, bool ignoreAccents);
