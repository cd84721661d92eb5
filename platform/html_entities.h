// Decoding character references in text the way HTML does outside
// attributes: named references from the full HTML table (the legacy names
// also without their ";"), decimal and hexadecimal numeric references.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The text with every character reference replaced by what it stands
// for, handed to `take` piece by piece, in order (runs without a reference
// as they stand, then what each reference stands for), so that a caller
// needing only the start of a large text never holds all of it twice.
// Stops as soon as `take` returns false. A named reference takes the longest name in the table that the text
// starts with; "&" followed by no known name stays as it is. A numeric
// reference needs at least one digit and may lack its ";"; zero, surrogates
// and values past U+10FFFF become U+FFFD, and 0x80 to 0x9F are read as the
// Windows-1252 characters they were meant to be. Other bytes pass through
// unchanged.
void forEachDecodedPiece(std::string_view text, const std::function<bool(std::string_view)>& take);
