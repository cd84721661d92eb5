/*
 * Writes a small Word archive and searches it with documentContains, passing needles through
 * toLower first and reusing one scratch object, to pin down that text matches across runs but not
 * across paragraphs or in markup.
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
  // An empty needle finds nothing; it does not match everywhere.
  EXPECT_FALSE(documentContains(path, "", running, scratch));

  const Cancellation stopped;
  stopped.cancel();
  // "report" does occur in the file, so only the cancelled state can explain the false.
  EXPECT_FALSE(documentContains(path, "report", stopped, scratch));
  EXPECT_FALSE(documentContains((dir_ / "missing.docx").string(), "report", running, scratch));
}

}  // namespace
