// Unicode case rules on UTF-8 text, one code point at a time.
#pragma once

#include <string_view>

// The simple case folding of one code point.
char32_t simpleFold(char32_t cp);

// True when both texts have the same number of code points and each pair
// folds to the same code point. Invalid bytes compare as U+FFFD.
bool equalFold(std::string_view a, std::string_view b);
