#include "search/last_results.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<Result> hitsNamed(const char* name) { return {Result{.Name = name}}; }

TEST(LastResults, KeepsTheNewestSearchsHitsOnly) {
  const std::uint64_t older = beginLastResults();
  const std::uint64_t newer = beginLastResults();
  EXPECT_GT(newer, older);

  // The replaced search ends after its successor started: nothing is kept.
  keepLastResults(older, hitsNamed("old"));
  EXPECT_TRUE(lastResultsSnapshot().empty());

  keepLastResults(newer, hitsNamed("new"));
  // ...and it may end even later, after the newer search stored its hits.
  keepLastResults(older, hitsNamed("old"));
  EXPECT_EQ(lastResultsSnapshot(), hitsNamed("new"));
}

TEST(LastResults, ANewSearchEmptiesTheList) {
  keepLastResults(beginLastResults(), hitsNamed("first"));
  ASSERT_EQ(lastResultsSnapshot(), hitsNamed("first"));
  const std::uint64_t second = beginLastResults();
  EXPECT_TRUE(lastResultsSnapshot().empty());
  keepLastResults(second, {});
  EXPECT_TRUE(lastResultsSnapshot().empty());
}

}  // namespace
