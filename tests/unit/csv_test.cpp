/*
 * Checks the writing of CSV records: which fields get quotes, how fields and records are
 * separated, and how text that a spreadsheet would run as a formula is defused. appendCsvRecord
 * adds to the string it is given, and formulaSafe is applied to a field beforehand, so quoting
 * sees the apostrophe as part of the text.
 */
#include "files/csv.h"

#include <gtest/gtest.h>

namespace {

TEST(CsvRecord, QuotesOnlyWhereASpreadsheetWouldMisreadTheField) {
  const struct Row {
    const char* name;
    std::string field;
    std::string written;
  } rows[] = {
      {"plain", "report.pdf", "report.pdf"},
      {"empty is never quoted", "", ""},
      {"comma", "a,b.txt", "\"a,b.txt\""},
      {"double quote doubled", "say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
      {"line feed", "two\nlines", "\"two\nlines\""},
      {"carriage return", "two\rlines", "\"two\rlines\""},
      {"leading space", " lead.txt", "\" lead.txt\""},
      {"leading tab", "\tlead.txt", "\"\tlead.txt\""},
      {"leading no-break space", "\xC2\xA0lead.txt", "\"\xC2\xA0lead.txt\""},
      {"leading ideographic space", "\xE3\x80\x80lead.txt", "\"\xE3\x80\x80lead.txt\""},
      {"trailing space stays bare", "trail.txt ", "trail.txt "},
      {"inner space stays bare", "my file.txt", "my file.txt"},
      {"leading zero-width space is not white space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"leading invalid byte", "\xFFx", "\xFFx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    appendCsvRecord(out, {row.field});
    EXPECT_EQ(out, row.written + "\n");
    // Quoting is the only change made to these rows, so a field needs quotes exactly when its
    // written form differs.
    EXPECT_EQ(csvNeedsQuotes(row.field), row.written != row.field);
  }
}

TEST(CsvRecord, SeparatesFieldsWithCommasAndEndsWithOneLineFeed) {
  std::string out;
  appendCsvRecord(out, {"a", "", "b,c", ""});
  // Goes into the same string without clearing it, which shows that records are appended.
  appendCsvRecord(out, {"next"});
  EXPECT_EQ(out, "a,,\"b,c\",\nnext\n");
}

// The apostrophe comes first and changes what quoting sees: a tab is no longer at the start and
// stays bare, while a carriage return needs quotes wherever it stands. For ="a" the field becomes
// '="a", and then its quotes are doubled and the whole is wrapped.
TEST(CsvRecord, FormulaStartsGetAnApostropheAndOtherwiseStayAsWritten) {
  const struct Row {
    const char* name;
    std::string field;
    std::string written;
  } rows[] = {
      {"equals sign", "=1+1", "'=1+1"},
      {"plus sign", "+x", "'+x"},
      {"minus sign", "-x", "'-x"},
      {"at sign", "@x", "'@x"},
      {"tab, no longer a leading space so left bare", "\tx", "'\tx"},
      {"carriage return, still quoted", "\rx", "\"'\rx\""},
      {"formula that also needs quotes", "=SUM(A1,A2)", "\"'=SUM(A1,A2)\""},
      {"formula with a double quote", "=\"a\"", "\"'=\"\"a\"\"\""},
      {"sign further in", "a=b-c+d@e", "a=b-c+d@e"},
      {"plain name", "report.pdf", "report.pdf"},
      {"empty", "", ""},
      {"apostrophe already there", "'=x", "'=x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    appendCsvRecord(out, {formulaSafe(row.field)});
    EXPECT_EQ(out, row.written + "\n");
  }
}

}  // namespace
