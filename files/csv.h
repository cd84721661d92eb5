// CSV records as spreadsheet programs read them: comma-separated fields,
// each record ended by one line feed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// True when a field must be enclosed in double quotes: it holds a comma, a
// double quote, a carriage return or a line feed, or begins with a Unicode
// white-space character. Never for an empty field.
bool csvNeedsQuotes(std::string_view field);

// Appends one record: the fields separated by commas, quoted where needed
// (a double quote inside doubled), then a line feed.
void appendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields);
// The same for a record whose fields are counted as it is made.
void appendCsvRecord(std::string& out, const std::vector<std::string>& fields);

// The text of a field that must never be read as a formula: with a leading
// "'" when it starts with "=", "+", "-", "@", a tab or a carriage return,
// which spreadsheet programs take as the start of a formula; else
// unchanged. Quoting is still left to appendCsvRecord.
std::string formulaSafe(std::string_view text);
