/*
 * Builds small office documents and checks the text that peekDocument returns: paragraphs or cells
 * on lines of their own, cut at kDocumentPeekLimit code points, with truncated telling whether
 * something was left off. A file that cannot be read as a document gives nullopt. The last test
 * takes the slots of the shared documentReadLimit itself, to show that a peek queues for one and
 * goes on once a slot is free.
 */
#include "files/document_peek.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "office_documents.h"
#include "tests/unit/scratch_dir.h"
#include "zip_writer.h"

namespace {

using DocumentPeekTest = OfficeDocumentTest;

// The letter's header is stored before the body in the archive yet comes last in the text, so the
// order does not follow the archive. The deck's upper-case extension checks that the kind is
// recognised in either case.
TEST_F(DocumentPeekTest, ShowsWhatSearchReadsOneParagraphToALine) {
  const struct Row {
    const char* name;
    std::string file;
    std::vector<ZipEntry> entries;
    std::string text;
  } rows[] = {
      // The preview's own reader once showed deleted text that no search matched.
      {"deleted text of tracked changes left out",
       "changes.docx",
       {{"word/document.xml",
         wordPart("<w:p><w:r><w:t>kept</w:t></w:r><w:del><w:r><w:delText>deleted</w:delText></w:r></w:del>"
                  "<w:ins><w:r><w:t xml:space=\"preserve\"> inserted</w:t></w:r></w:ins></w:p>")}},
       "kept inserted"},
      {"blank paragraphs left out, breaks and tabs kept, then the header",
       "letter.docx",
       {{"word/header1.xml", "<w:hdr>" + wordParagraph("Header") + "</w:hdr>"},
        {"word/document.xml",
         wordPart(wordParagraph("A") + "<w:p/><w:p></w:p>" +
                  "<w:p><w:r><w:t>b</w:t><w:br/><w:t>c</w:t><w:tab/><w:t>d</w:t></w:r></w:p>")}},
       "A\nb\nc\td\nHeader"},
      {"cells with their labels",
       "cells.xlsx",
       excelWorkbook(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>7</v></c></row>)"
                     R"(<row r="2"><c r="A2" t="s"><v>1</v></c></row>)",
                     {"Total", "Rest"}),
       "Sheet1!A1: Total\nSheet1!B1: 7\nSheet1!A2: Rest"},
      {"slides", "deck.PPTX", {{"ppt/slides/slide1.xml", slidePart("Slide words")}}, "Slide words"},
      {"open document text",
       "note.odt",
       {{"content.xml", openDocumentContent("<office:text><text:p>One</text:p><text:p>Two</text:p></office:text>")}},
       "One\nTwo"},
  };
  for (const Row& row : rows) {
    const std::optional<DocumentPeek> got = peekDocument(write(row.file, row.entries));
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(got->text, row.text) << row.name;
    EXPECT_FALSE(got->truncated) << row.name;
  }
}

// The limit counts code points, not bytes: shortOfOne plus "é" is exactly the limit although it
// takes one byte more. Text that just fills the limit is not truncated; one further character or
// paragraph makes it so.
TEST_F(DocumentPeekTest, CutsAtTheCodePointLimit) {
  const std::string limit(kDocumentPeekLimit, 'a');
  const std::string shortOfOne(kDocumentPeekLimit - 1, 'a');
  const struct Row {
    const char* name;
    std::vector<std::string> paragraphs;
    std::string text;
    bool truncated;
  } rows[] = {
      {"exactly the limit", {limit}, limit, false},
      {"one over the limit", {limit + "b"}, limit, true},
      {"a two-byte character as the last one kept", {shortOfOne + "é" + "b"}, shortOfOne + "é", true},
      {"the line feed between paragraphs counts", {shortOfOne, "b"}, shortOfOne + "\n", true},
      {"a paragraph after the limit cuts", {limit, "b"}, limit, true},
      {"an invalid byte counts as one", {shortOfOne + "\xFF" + "b"}, shortOfOne + "\xFF", true},
  };
  for (const Row& row : rows) {
    std::string body;
    // Paragraphs carry no line feed of their own here; the one expected in the text is put between
    // them by the reader, and it uses up one place of the limit.
    for (const std::string& paragraph : row.paragraphs) body += wordParagraph(paragraph);
    const std::optional<DocumentPeek> got = peekDocument(write("long.docx", {{"word/document.xml", wordPart(body)}}));
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(got->text, row.text) << row.name;
    EXPECT_EQ(got->truncated, row.truncated) << row.name;
  }
}

// Each path fails for a different reason: no archive, no file, a folder, an archive without the
// document part, an entry with a password, and a sound Word document under an extension that is
// not a document kind.
TEST_F(DocumentPeekTest, GivesNothingForWhatCannotBeRead) {
  std::ofstream(dir_ / "plain.docx") << "PK but no archive";
  for (const std::string& path :
       {(dir_ / "plain.docx").string(), (dir_ / "missing.docx").string(), dir_.string(),
        write("partless.docx", {{"word/styles.xml", "<w:styles/>"}}),
        write("locked.docx", {{"word/document.xml", wordPart(wordParagraph("secret")), "pw"}}),
        write("words.txt", wordDocument("not a document kind"))})
    EXPECT_EQ(peekDocument(path), std::nullopt) << path;
}

TEST_F(DocumentPeekTest, WaitsItsTurnWhileTheMostRun) {
  const std::string path = write("turn.docx", wordDocument("its turn"));
  ConcurrencyLimit& limit = documentReadLimit();
  std::vector<ConcurrencyLimit::Slot> running;
  // Takes as many slots as may run at once, so the peek started below finds none free.
  for (int i = 0; i < kDocumentReadsAtOnce; ++i) running.push_back(*limit.enter(kDocumentReadPatience));
  // Atomic because it is read while the thread still runs; got is a plain value and may be read
  // only after the join.
  std::atomic<bool> done{false};
  std::optional<DocumentPeek> got;
  std::thread peek([&] {
    got = peekDocument(path);
    done = true;
  });
  while (limit.waiting() == 0) std::this_thread::yield();
  // The peek is already counted as waiting and no slot has been given back, so it cannot have
  // finished.
  EXPECT_FALSE(done.load());
  // Destroying one slot frees a place, which lets the waiting peek go on; without this the join
  // would depend on the peek giving up.
  running.pop_back();
  peek.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "its turn");
}

}  // namespace
