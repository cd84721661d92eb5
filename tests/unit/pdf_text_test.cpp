/*
 * Runs the PDF line reader on small documents built in memory and written to a scratch folder,
 * then checks the final status and the lines handed over. Lines arrive through a callback whose
 * return value says whether to go on, and a Cancellation can end the read from outside. Later
 * tests cover the process-wide limit on simultaneous reads, with threads held inside their
 * callbacks, and the content search that sits on top of the reader.
 */
#include "search/pdf_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/document_content.h"
#include "tests/unit/pdf_documents.h"
#include "tests/unit/scratch_dir.h"

namespace {

struct Read {
  PdfTextStatus status;
  std::vector<std::string> lines;  // "page: text"
};

// Collects what one read hands over. The count is checked after the line is stored, so stopAfter =
// 1 keeps exactly one line; the default is far above what these documents hold.
Read readPdf(const std::string& path, const Cancellation& cancel = Cancellation(), std::size_t stopAfter = 1000) {
  Read read;
  read.status = forEachPdfLine(path, cancel, [&](const PdfLine& line) {
    read.lines.push_back(std::to_string(line.page) + ": " + std::string(line.text));
    return read.lines.size() < stopAfter;
  });
  return read;
}

class PdfTextTest : public ScratchDirTest {
 protected:
  // The file's path as UTF-8, in a name outside ASCII: the library is
  // handed our own reading of the file, never the name.
  std::string write(const std::string& bytes, const std::u8string& name = u8"Bericht für Zoë.pdf") {
    const std::filesystem::path path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // reader opens the file. Binary mode matters: translated line ends would shift the offsets in
    // the cross-reference table.
    std::ofstream(path, std::ios::binary) << bytes;
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
  }
};

TEST_F(PdfTextTest, HandsOverTheLinesOfEachPageInOrder) {
  // Code 1 is mapped to the "fi" glyph by the test font, so "The \001nal page" must come out as
  // "The final page". Runs of spaces shrink to one and the outer ones go.
  const std::string path = write(pdfOf({linesAt(72, {"First page", "  spaced   words  "}),
                                        linesAt(72, {"The \001nal page"})}));
  const Read read = readPdf(path);
  EXPECT_EQ(read.status, PdfTextStatus::complete);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"1: First page", "1: spaced words", "2: The final page"}));
}

TEST_F(PdfTextTest, ReadsTwoColumnsOneAfterTheOther) {
  std::vector<std::string> left, right, want;
  for (int i = 1; i <= 6; ++i) {
    left.push_back("left line " + std::to_string(i));
    right.push_back("right line " + std::to_string(i));
  }
  for (const std::string& line : left) want.push_back("1: " + line);
  for (const std::string& line : right) want.push_back("1: " + line);
  // Both columns share the same heights, starting at x = 50 and x = 330, so a reader going
  // straight across would mix left and right lines.
  const Read read = readPdf(write(pdfOf({linesAt(50, left) + "\n" + linesAt(330, right)})));
  EXPECT_EQ(read.status, PdfTextStatus::complete);
  EXPECT_EQ(read.lines, want);
}

TEST_F(PdfTextTest, RebuildsABrokenCrossReferenceTable) {
  const Read read = readPdf(write(pdfOf({linesAt(72, {"still here"})}, false)));
  EXPECT_EQ(read.status, PdfTextStatus::complete);
  EXPECT_EQ(read.lines, std::vector<std::string>{"1: still here"});
}

TEST_F(PdfTextTest, WhatCannotBeRead) {
  // The cut at 120 bytes falls just after the page tree: the catalog and the tree (objects 1 and
  // 2) survive, but page object 4, which the tree names, is gone.
  const struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"empty", ""},
      {"not a PDF", "PK\003\004 an archive"},
      {"a header and nothing else", "%PDF-1.7\n"},
      {"cut in the middle", pdfOf({linesAt(72, {"gone"})}).substr(0, 120)},
      // A page that shows more characters than any real page, which the
      // text layout would keep until the page ends.
      {"a page of too many characters",
       pdfOf({"BT /F1 1 Tf 0 0 Td (" + std::string(kPdfPageCharLimit + 1, 'a') + ") Tj ET"})},
  };
  for (const Row& row : rows) {
    const Read read = readPdf(write(row.bytes, u8"broken.pdf"));
    EXPECT_EQ(read.status, PdfTextStatus::unreadable) << row.name;
    // A failed read must not have handed over part of the text first.
    EXPECT_TRUE(read.lines.empty()) << row.name;
  }
  EXPECT_EQ(readPdf((dir_ / "missing.pdf").string()).status, PdfTextStatus::unreadable);
  EXPECT_EQ(readPdf(dir_.string()).status, PdfTextStatus::unreadable);
}

TEST_F(PdfTextTest, StopsWhenAskedAndWhenCancelled) {
  const std::string path = write(pdfOf({linesAt(72, {"one", "two"}), linesAt(72, {"three"})}));
  const Read stopped = readPdf(path, Cancellation(), 1);
  EXPECT_EQ(stopped.status, PdfTextStatus::stopped);
  EXPECT_EQ(stopped.lines, std::vector<std::string>{"1: one"});

  const Cancellation cancelled;
  cancelled.cancel();
  const Read none = readPdf(path, cancelled);
  EXPECT_EQ(none.status, PdfTextStatus::cancelled);
  EXPECT_TRUE(none.lines.empty());

  // Cancelled while the first page is handed over: the second is not read.
  const Cancellation later;
  std::vector<std::int64_t> pages;
  EXPECT_EQ(forEachPdfLine(path, later,
                           [&](const PdfLine& line) {
                             pages.push_back(line.page);
                             later.cancel();
                             return true;
                           }),
            PdfTextStatus::cancelled);
  // The cancel comes with line "one", yet "two" still arrives: a page already being handed over is
  // finished, and "three" on page 2 is what the cancel prevents.
  EXPECT_EQ(pages, (std::vector<std::int64_t>{1, 1}));
}

TEST_F(PdfTextTest, ReadsAtMostFourAtOnceAndAWaiterLeavesWhenCancelled) {
  const std::string path = write(pdfOf({linesAt(72, {"held"})}));
  std::mutex mu;
  std::condition_variable changed;
  bool release = false;
  const Cancellation running;
  const Cancellation waiting;
  // Sized before any thread starts, so each thread writes its own element without a lock and
  // nothing is reallocated under it.
  std::vector<PdfTextStatus> statuses(kPdfReadsAtOnce + 2);
  std::vector<std::thread> readers;
  const auto read = [&](std::size_t i, const Cancellation& cancel) {
    // The index is copied because the parameter is gone once this lambda returns; `cancel` refers
    // to one of the test's own objects, which outlive the joined threads.
    readers.emplace_back([&, i] {
      statuses[i] = forEachPdfLine(path, cancel, [&](const PdfLine&) {
        std::unique_lock lock(mu);
        // Blocks inside the callback, so the read keeps its turn until the test releases it.
        changed.wait(lock, [&] { return release; });
        return true;
      });
    });
  };
  // Polls for about 10 seconds at most (1000 waits of 10 ms), so a count that never comes shows as
  // a failed expectation instead of a hang.
  const auto until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  for (int i = 0; i < kPdfReadsAtOnce; ++i) read(i, running);
  // EXPECT and not ASSERT: leaving the test here with unjoined threads would terminate the
  // program.
  EXPECT_TRUE(until([] { return pdfReadLimit().inside() == kPdfReadsAtOnce; }));
  // Two more wait for a turn.
  read(kPdfReadsAtOnce, waiting);
  read(kPdfReadsAtOnce + 1, waiting);
  EXPECT_TRUE(until([] { return pdfReadLimit().waiting() == 2; }));
  EXPECT_EQ(pdfReadLimit().inside(), kPdfReadsAtOnce);
  waiting.cancel();
  // All turns are still taken at this point, so the waiters can only have left because of the
  // cancel.
  EXPECT_TRUE(until([] { return pdfReadLimit().waiting() == 0; }));
  EXPECT_EQ(pdfReadLimit().inside(), kPdfReadsAtOnce);
  {
    // Set under the mutex, or a reader that has just found `release` false could miss the
    // notification and sleep on.
    std::lock_guard lock(mu);
    release = true;
  }
  changed.notify_all();
  // The statuses may be read only after the joins, which make the threads' writes visible here.
  for (std::thread& reader : readers) reader.join();
  for (std::size_t i = 0; i < statuses.size(); ++i)
    EXPECT_EQ(statuses[i], i < kPdfReadsAtOnce ? PdfTextStatus::complete : PdfTextStatus::cancelled) << i;
}

TEST_F(PdfTextTest, ContentSearchReadsAPdfByItsText) {
  const std::string path = write(pdfOf({linesAt(72, {"Quarterly \001gures"}), linesAt(72, {"due in May"})}));
  EXPECT_TRUE(isTextDocument(path));
  const Cancellation running;
  ContentScratch scratch;
  // "figures due" runs across two pages and is not found, and "helvetica" stands in the file's raw
  // bytes but not in its text.
  const struct Row {
    const char* needle;
    bool found;
  } rows[] = {{"quarterly figures", true}, {"due in may", true}, {"figures due", false}, {"helvetica", false}};
  for (const Row& row : rows) EXPECT_EQ(documentContains(path, row.needle, running, scratch), row.found) << row.needle;
}

TEST(PdfDocumentTest, IsTheExtensionPdfInAnyCase) {
  // The name alone decides, since none of these files exists; a bare ".pdf" counts as well.
  for (const char* path : {"/a/b.pdf", "C:\\x\\REPORT.PDF", "c.Pdf", ".pdf"}) EXPECT_TRUE(isPdfDocument(path)) << path;
  for (const char* path : {"/a/b.pdfx", "pdf", "/a/pdf", "/a/b.pd", ""}) EXPECT_FALSE(isPdfDocument(path)) << path;
}

}  // namespace
