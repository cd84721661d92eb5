/*
 * Checks how the main part of a Word archive is read and turned into plain text, and how much
 * memory that takes. The operators new and delete are replaced for the whole program to add up the
 * bytes requested on each thread, and allocatedBy reads the difference around one call. One group
 * of tests feeds XML straight to documentText, another writes archives for readDocumentXml and
 * extractDocumentText. Under a sanitizer the operators stay as they are and the memory tests skip
 * themselves.
 */
#include "files/docx_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/scratch_dir.h"
#include "zip_writer.h"

// A sanitizer brings its own operator new and delete, which cannot be
// replaced beside it; there the allocation counts are not taken.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SK_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace {

// Bytes this thread has asked the allocator for: what an extract holds at
// once is read off what it allocates, not off a clock or the process size.
thread_local std::size_t allocatedHere = 0;

#ifdef SK_SANITIZED_ALLOCATOR
// With no counting, every difference would be 0 and the memory checks would pass without testing
// anything, so those tests ask this first.
constexpr bool kCountsAllocations = false;
#else
constexpr bool kCountsAllocations = true;
#endif

}  // namespace

#ifndef SK_SANITIZED_ALLOCATOR
// The counter only grows; nothing is taken off on delete. malloc(0) may return null, but operator
// new must return a real pointer, so a request for 0 bytes becomes 1.
void* operator new(std::size_t size) {
  allocatedHere += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Replaced together with the throwing form so that both are counted and both draw on malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocatedHere += size;
  return std::malloc(size == 0 ? 1 : size);
}
// The deletes must be replaced along with the news, because memory from malloc has to go back
// through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

namespace fs = std::filesystem;

// Bytes that `work` allocates on this thread.
template <typename Work>
std::size_t allocatedBy(Work work) {
  // The counter belongs to one thread, so allocations made by a thread that `work` starts are not
  // seen.
  const std::size_t before = allocatedHere;
  work();
  return allocatedHere - before;
}

// Allowance for small allocations beside the large buffers that the memory tests look at.
constexpr std::size_t kSmallChange = 256 * 1024;

std::string paragraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// The rows also fix the order of the steps. Entities are decoded after tags are removed, so
// "&lt;w:p/&gt;" survives as text. A paragraph end inside a longer tag goes with that tag, so "a<x
// </w:p> y>b" gives "ab". Runs of line feeds shrink to two, and trimming also covers the
// non-breaking and the ideographic space.
TEST(DocumentText, MakesPlainTextOfTheXml) {
  const struct Row {
    const char* name;
    std::string xml;
    std::string text;
  } rows[] = {
      {"paragraphs, empty ones collapsing", paragraph("A") + "<w:p></w:p><w:p></w:p>" + paragraph("B"),
       "A\n\nB"},
      {"self-closing empty paragraph adds nothing", paragraph("A") + "<w:p/>" + paragraph("B"), "A\nB"},
      {"line break and carriage return", "<w:t>a</w:t><w:br/><w:t>b</w:t><w:cr/><w:t>c</w:t>", "a\nb\nc"},
      {"tab", "<w:t>a</w:t><w:tab/><w:t>b</w:t>", "a\tb"},
      {"break with attributes goes without a line feed", "<w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t>",
       "ab"},
      {"paragraph end with a space is no paragraph end", "a</w:p >b", "ab"},
      {"tags spanning a paragraph end go whole", "a<x </w:p> y>b", "ab"},
      {"empty angle brackets stay", "a<>b", "a<>b"},
      {"lone less-than sign stays", "a < b", "a < b"},
      {"entities decoded after tags went", "<w:t>&lt;b&gt; &amp; &copy; &#x263A;</w:t>", "<b> & © ☺"},
      {"escaped tag text is no tag", "&lt;w:p/&gt;", "<w:p/>"},
      {"three or more line feeds become two", "a\n\n\nb\n\n\n\n\nc\n\nd", "a\n\nb\n\nc\n\nd"},
      {"white space trimmed at both ends", " \t\n&#160;a b\u3000\n ", "a b"},
      {"only white space", "<w:p/> &#xA0; ", ""},
      {"invalid bytes kept", "a\xFF", "a\xFF"},
  };
  for (const Row& row : rows) {
    const DocumentText got = documentText(row.xml);
    EXPECT_EQ(got.text, row.text) << row.name;
    EXPECT_FALSE(got.truncated) << row.name;
  }
}

TEST(DocumentText, CutsAtTheCodePointLimit) {
  const std::string limit(kDocumentTextLimit, 'a');
  // Exactly the limit in code points but one byte more, so a limit counted in bytes would cut it.
  const std::string wide = std::string(kDocumentTextLimit - 1, 'a') + "é";
  // The count applies to the finished text: "&eacute;" is one character, and trimmed white space
  // counts for nothing, so both of those rows fit the limit exactly.
  const struct Row {
    const char* name;
    std::string xml;
    std::string text;
    bool truncated;
  } rows[] = {
      {"exactly the limit", limit, limit, false},
      {"one over the limit", limit + "b", limit, true},
      {"two-byte character as the last kept one", wide + "b", wide, true},
      {"entity counted as what it stands for", std::string(kDocumentTextLimit - 1, 'a') + "&eacute;", wide,
       false},
      {"invalid byte counts as one",
       std::string(kDocumentTextLimit - 1, 'a') + "\xFF"
                                                  "b",
       std::string(kDocumentTextLimit - 1, 'a') + "\xFF", true},
      {"counted after trimming", "   " + limit + "   ", limit, false},
  };
  for (const Row& row : rows) {
    const DocumentText got = documentText(row.xml);
    EXPECT_EQ(got.text, row.text) << row.name;
    EXPECT_EQ(got.truncated, row.truncated) << row.name;
  }
}

// The text once went through four whole-size copies, all alive together.
TEST(DocumentText, HoldsNothingBesidesTheXmlButItsText) {
  if (!kCountsAllocations) GTEST_SKIP() << "the sanitizer owns the allocator";
  std::string xml;
  while (xml.size() < kDocumentXmlLimit) xml += paragraph("some words &amp; more words");
  // Brings the input to exactly the largest size readDocumentXml returns, even if that cuts the
  // last paragraph in the middle. It happens before the measuring starts.
  xml.resize(kDocumentXmlLimit);
  DocumentText got;
  // The XML is moved in, so the function can work in the buffer it is given. The sum includes
  // memory already freed again, so short-lived copies count too.
  EXPECT_LT(allocatedBy([&] { got = documentText(std::move(xml)); }), kSmallChange);
  EXPECT_TRUE(got.truncated);
  EXPECT_TRUE(got.text.starts_with("some words & more words\nsome words"));
}

class ReadDocumentXml : public ScratchDirTest {
 protected:
  // The file name is the same on each call, so a later archive takes the place of the earlier one.
  // EXPECT is used because ASSERT needs a function that returns void.
  std::string archive(const std::vector<ZipEntry>& entries) {
    const std::string path = (dir_ / "doc.docx").string();
    EXPECT_TRUE(writeZip(path, entries));
    return path;
  }
};

TEST_F(ReadDocumentXml, TakesTheFirstMainPart) {
  // An empty main part gives an empty string, while a missing or encrypted one gives nullopt;
  // callers can tell the two apart.
  const struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    std::optional<std::string> xml;
  } rows[] = {
      {"main part among others",
       {{"[Content_Types].xml", "<Types/>"},
        {"word/document.xml", "<w:document/>"},
        {"word/styles.xml", "s"}},
       "<w:document/>"},
      {"first of two in directory order",
       {{"word/document.xml", "first"}, {"word/document.xml", "second"}},
       "first"},
      {"empty main part", {{"word/document.xml", ""}}, ""},
      {"name compares with case", {{"Word/document.xml", "x"}}, std::nullopt},
      {"longer name with the same start", {{"word/document.xml.bak", "x"}}, std::nullopt},
      {"no main part", {{"word/styles.xml", "x"}}, std::nullopt},
      {"encrypted main part", {{"word/document.xml", "secret", "pw"}}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(readDocumentXml(archive(row.entries)), row.xml) << row.name;
}

TEST_F(ReadDocumentXml, ReadsNoMoreThanTheLimit) {
  const std::optional<std::string> xml =
      readDocumentXml(archive({{"word/document.xml", std::string(kDocumentXmlLimit + 100, 'x')}}));
  ASSERT_TRUE(xml);
  EXPECT_EQ(xml->size(), kDocumentXmlLimit);
}

// The buffer once doubled its way up, each step a fresh copy.
TEST_F(ReadDocumentXml, ReadsIntoOneBuffer) {
  if (!kCountsAllocations) GTEST_SKIP() << "the sanitizer owns the allocator";
  // The archive is written before the measuring, so the cost of making it does not count.
  const std::string path = archive({{"word/document.xml", std::string(kDocumentXmlLimit + 100, 'x')}});
  std::optional<std::string> xml;
  // A buffer that doubled its way up to the limit would request nearly twice the limit in total,
  // as the steps before the last add up to almost the last one again.
  EXPECT_LT(allocatedBy([&] { xml = readDocumentXml(path); }), kDocumentXmlLimit + kSmallChange);
  ASSERT_TRUE(xml);
  EXPECT_EQ(xml->size(), kDocumentXmlLimit);
}

TEST_F(ReadDocumentXml, ExtractWaitsItsTurnWhileTheMostRun) {
  const std::string path = archive({{"word/document.xml", paragraph("its turn")}});
  ConcurrencyLimit& limit = documentExtractLimit();
  std::vector<ConcurrencyLimit::Slot> running;
  // With all the slots held here, the extract below has to queue.
  for (int i = 0; i < kDocumentExtractsAtOnce; ++i) running.push_back(*limit.enter(kDocumentExtractPatience));
  std::atomic<bool> done{false};
  std::optional<DocumentText> got;
  std::thread extract([&] {
    got = extractDocumentText(path);
    done = true;
  });
  while (limit.waiting() == 0) std::this_thread::yield();
  // At least one extract is waiting by now, so false means held back, not merely slow to start.
  EXPECT_FALSE(done.load());
  // Frees one slot, which lets the extract run; it must come before the join.
  running.pop_back();
  extract.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "its turn");
}

// A file that only begins like an archive, a missing file and a folder all give nullopt, not an
// empty string.
TEST_F(ReadDocumentXml, RefusesWhatIsNoArchive) {
  std::ofstream(dir_ / "text.docx") << "PK but no archive";
  EXPECT_EQ(readDocumentXml((dir_ / "text.docx").string()), std::nullopt);
  EXPECT_EQ(readDocumentXml((dir_ / "missing.docx").string()), std::nullopt);
  EXPECT_EQ(readDocumentXml(dir_.string()), std::nullopt);
}

}  // namespace
