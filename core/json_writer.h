// The one JSON encoding the server writes: compact, keys of maps in
// ascending byte order, "<" ">" "&" U+2028 U+2029 escaped, invalid UTF-8 as
// U+FFFD. Records with a fixed field order are written field by field with
// the append functions; free-form replies are nlohmann::json values, whose
// objects are std::map-ordered and so already sorted by bytes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Appends text as a quoted JSON string. False when some of its bytes were
// not valid UTF-8 (isValidUtf8) and were written as U+FFFD: the string then
// does not say exactly what the text was.
bool appendJsonString(std::string& out, std::string_view text);

// Appends any JSON value: null, bool, numbers, strings, arrays, objects.
void appendJson(std::string& out, const nlohmann::json& value);

// The encoded form of a value, without a trailing line feed.
std::string toJson(const nlohmann::json& value);
