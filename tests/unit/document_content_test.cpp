/*
 * Writes small Word and Excel archives into a scratch folder and asks documentContains whether a
 * needle occurs in them. Needles go in already lowered, and one ContentScratch serves several
 * calls in turn. The optional last argument receives the paragraph that matched, which is compared
 * character for character.
 */
#include "search/document_content.h"

#include <gtest/gtest.h>

#include <string>

#include "office_documents.h"
#include "platform/unicode.h"
#include "tests/unit/scratch_dir.h"
#include "zip_writer.h"

namespace {

class DocumentContentTest : public ScratchDirTest {};

TEST_F(DocumentContentTest, FindsTheLoweredNeedleInAParagraph) {
  const std::string path = (dir_ / "notes.docx").string();
  ASSERT_TRUE(writeZip(
      path, {{"word/document.xml",
              wordPart(wordParagraph("Der ÄRGER war groß") +
                       "<w:p><w:r><w:t>Quarterly </w:t></w:r><w:r><w:t>Report</w:t></w:r></w:p>")}}));
  const Cancellation running;
  ContentScratch scratch;
  const struct Row {
    const char* request;
    bool found;
  } rows[] = {
      {"ärger", true},    {"QUARTERLY REPORT", true},
      {"w:t", false},     {"groß quarterly", false},  // paragraphs are searched one by one
      {"STRASSE", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(documentContains(path, toLower(row.request), running, scratch), row.found) << row.request;
  // An empty needle matches nothing, rather than every document.
  EXPECT_FALSE(documentContains(path, "", running, scratch));

  std::string paragraph;
  EXPECT_TRUE(documentContains(path, "report", running, scratch, false, &paragraph));
  EXPECT_EQ(paragraph, "Quarterly Report") << "the paragraph that matched, its runs joined";

  const Cancellation stopped;
  stopped.cancel();
  // "report" is in this document, so false can also mean that the search was cancelled, not only
  // that the needle is absent.
  EXPECT_FALSE(documentContains(path, "report", stopped, scratch));
  EXPECT_FALSE(documentContains((dir_ / "missing.docx").string(), "report", running, scratch));
}

// A cell shows with its label, as the list of matches shows it, and a long
// paragraph is cut around its match.
TEST_F(DocumentContentTest, GivesTheParagraphThatMatched) {
  // With t="s" a cell's value is an index into the shared strings: A1 holds 0, "nothing here", and
  // B2 holds 1, "Total NEEDLE".
  const std::string path = (dir_ / "book.xlsx").string();
  ASSERT_TRUE(writeZip(path, excelWorkbook(R"(<row><c r="A1" t="s"><v>0</v></c><c r="B2" t="s"><v>1</v></c></row>)",
                                            {"nothing here", "Total NEEDLE"})));
  const Cancellation running;
  ContentScratch scratch;
  std::string paragraph;
  EXPECT_TRUE(documentContains(path, "needle", running, scratch, false, &paragraph));
  EXPECT_EQ(paragraph, "Sheet1!B2: Total NEEDLE");

  const std::string doc = (dir_ / "long.docx").string();
  ASSERT_TRUE(writeZip(doc, {{"word/document.xml",
                              wordPart(wordParagraph(std::string(500, 'a') + " needle " + std::string(500, 'b')))}}));
  EXPECT_TRUE(documentContains(doc, "needle", running, scratch, false, &paragraph));
  // The cut keeps 300 characters between the ellipses: 99 a's and a space (100) before the match,
  // 6 for the needle, then a space and 193 b's (194).
  EXPECT_EQ(paragraph, "\u2026" + std::string(99, 'a') + " needle " + std::string(193, 'b') + "\u2026");
}

}  // namespace
