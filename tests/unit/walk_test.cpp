// The walk with a content index beside its folders: what the index rules
// out is not read, everything else is, and the index is asked about each
// file as it is listed.
#include "search/walk.h"

#include <mutex>
#include <tuple>

#include "tests/unit/office_documents.h"
#include "tests/unit/quick_index_fixture.h"

namespace quick_index_test {
namespace {

// Rules out every file whose name holds "ruled", for any needle but
// "short", which it cannot narrow; records what it was asked.
class FakeLookup final : public ContentLookup {
 public:
  using Asked = std::tuple<std::string, std::int64_t, std::int64_t, ContentKind>;
  struct Shared {
    std::mutex mu;
    std::vector<std::string> needles;
    std::vector<Asked> asked;
  };

  std::unique_ptr<const ContentCandidates> candidates(std::string_view needle, bool) const override {
    std::lock_guard lock(shared_->mu);
    shared_->needles.emplace_back(needle);
    if (needle == "short") return nullptr;
    return std::make_unique<Candidates>(shared_);
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

 private:
  struct Candidates final : ContentCandidates {
    explicit Candidates(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    bool ruledOut(std::string_view path, std::int64_t size, std::int64_t modifiedMs, ContentKind kind) const override {
      std::lock_guard lock(shared->mu);
      shared->asked.emplace_back(std::string(path), size, modifiedMs, kind);
      return path.find("ruled") != std::string_view::npos;
    }
    std::shared_ptr<Shared> shared;
  };
};

class WalkWithContentIndex : public QuickIndexTest {
 protected:
  std::string path(const std::string& rel) { return (dir_ / rel).make_preferred().string(); }

  // The names of the hits, as a sorted list.
  std::vector<std::string> names(const Criteria& c) {
    std::vector<std::string> out;
    for (const std::string& hit : hits(c, diskFolders(), &lookup_)) out.push_back(hit.substr(0, hit.find(' ')));
    return out;
  }

  FakeLookup lookup_;
};

Criteria content(const std::string& needle, bool docs = false) {
  Criteria c = all();
  c.Folders = false;
  c.Content = needle;
  c.Docs = docs;
  return c;
}

TEST_F(WalkWithContentIndex, WhatTheIndexRulesOutIsNotReadAndTheRestIs) {
  file("kept.txt", "a needle here");
  file("ruled-out.txt", "a needle here too");
  file("sub/kept-no.txt", "nothing");
  EXPECT_EQ(names(content("needle")), std::vector<std::string>{path("kept.txt")});

  // Each file is asked about with its listed size and time, as its bytes.
  FileInfo info;
  ASSERT_TRUE(pathEntryInfo(path("kept.txt"), info));
  std::lock_guard lock(lookup_.shared_->mu);
  EXPECT_EQ(lookup_.shared_->needles, std::vector<std::string>{"needle"});
  EXPECT_EQ(lookup_.shared_->asked.size(), 3u);
  EXPECT_NE(std::find(lookup_.shared_->asked.begin(), lookup_.shared_->asked.end(),
                      FakeLookup::Asked{path("kept.txt"), info.size, info.modifiedMs, ContentKind::bytes}),
            lookup_.shared_->asked.end());
}

TEST_F(WalkWithContentIndex, ADocumentIsAskedAboutByItsTextWithDocsAndByItsBytesWithout) {
  ASSERT_TRUE(writeZip(path("ruled.docx"), wordDocument("a needle")));
  ASSERT_TRUE(writeZip(path("kept.docx"), wordDocument("a needle")));
  for (const bool docs : {true, false}) {
    SCOPED_TRACE(docs ? "docs" : "no docs");
    {
      std::lock_guard lock(lookup_.shared_->mu);
      lookup_.shared_->asked.clear();
    }
    // The document's bytes, compressed, hold "word/document"; its text "needle".
    const std::vector<std::string> found = names(content(docs ? "needle" : "word/document", docs));
    EXPECT_EQ(found, std::vector<std::string>{path("kept.docx")});
    std::lock_guard lock(lookup_.shared_->mu);
    ASSERT_EQ(lookup_.shared_->asked.size(), 2u);
    for (const FakeLookup::Asked& asked : lookup_.shared_->asked)
      EXPECT_EQ(std::get<3>(asked), docs ? ContentKind::text : ContentKind::bytes);
  }
}

TEST_F(WalkWithContentIndex, ANeedleTheIndexCannotNarrowReadsEveryFile) {
  file("ruled-out.txt", "short");
  file("kept.txt", "short");
  EXPECT_EQ(names(content("short")), (std::vector<std::string>{path("kept.txt"), path("ruled-out.txt")}));
  std::lock_guard lock(lookup_.shared_->mu);
  EXPECT_TRUE(lookup_.shared_->asked.empty());
}

TEST_F(WalkWithContentIndex, ASearchWithoutContentNeverAsksTheIndex) {
  file("ruled-out.txt", "x");
  Criteria c = all();
  c.Folders = false;
  EXPECT_EQ(names(c), std::vector<std::string>{path("ruled-out.txt")});
  std::lock_guard lock(lookup_.shared_->mu);
  EXPECT_TRUE(lookup_.shared_->needles.empty());
}

}  // namespace
}  // namespace quick_index_test
