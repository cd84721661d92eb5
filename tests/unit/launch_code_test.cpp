/*
 * Checks codes that lead to a page once. issue stores a page and hands out a code; redeem gives
 * the page back the first time and nullopt afterwards. The page may be the empty string, so "" and
 * nullopt mean different things here. Time points passed to both calls let the lifetime be tested
 * without waiting.
 */
#include "core/launch_code.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = LaunchCodes::Clock;

TEST(LaunchCodes, IssuesDistinctHexCodes) {
  LaunchCodes codes;
  const auto a = codes.issue("");
  const auto b = codes.issue("");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{32}"))) << *a;
  EXPECT_NE(*a, *b);
}

TEST(LaunchCodes, LeadsToItsPageOnceOnly) {
  LaunchCodes codes;
  const auto setup = codes.issue("setup.html");
  const auto main = codes.issue("");
  ASSERT_TRUE(setup && main);
  EXPECT_EQ(codes.redeem(*setup), "setup.html");
  EXPECT_EQ(codes.redeem(*setup), std::nullopt) << "replayed";
  EXPECT_EQ(codes.redeem(*main), "");
}

TEST(LaunchCodes, RefusesCodesNotIssued) {
  LaunchCodes codes;
  const auto code = codes.issue("");
  ASSERT_TRUE(code);
  std::string upper = *code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string flipped = *code;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const struct {
    const char* name;
    std::string code;
  } rows[] = {
      {"empty", ""},
      {"one digit changed", flipped},
      {"one digit short", code->substr(1)},
      {"one digit long", *code + "0"},
      {"with a NUL byte", *code + std::string(1, '\0')},
  };
  for (const auto& row : rows) EXPECT_EQ(codes.redeem(row.code), std::nullopt) << row.name;
  // A code made of digits alone has no different upper-case form; redeeming it here would spend
  // the real code before the last check.
  if (upper != *code) {
    EXPECT_EQ(codes.redeem(upper), std::nullopt) << "upper case";
  }
  EXPECT_EQ(codes.redeem(*code), "") << "wrong guesses do not spend the real code";
}

TEST(LaunchCodes, ExpiresAfterItsLifetime) {
  const Clock::time_point start{};
  LaunchCodes codes(60s);
  // Two codes are needed because a successful redeem spends its code. The end of the lifetime is
  // exclusive: 59.999 s works, 60 s does not.
  const auto late = codes.issue("", start);
  const auto justInTime = codes.issue("", start);
  ASSERT_TRUE(late && justInTime);
  EXPECT_EQ(codes.redeem(*justInTime, start + 60s - 1ms), "");
  EXPECT_EQ(codes.redeem(*late, start + 60s), std::nullopt);
  EXPECT_EQ(LaunchCodes::kLifetime, 60s);
}

TEST(LaunchCodes, ConcurrentRedeemsHaveExactlyOneWinner) {
  LaunchCodes codes;
  const auto code = codes.issue("");
  ASSERT_TRUE(code);
  std::atomic<int> winners{0};
  // Holds the threads back so that they reach redeem close together, not one by one as they start.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      // An optional that holds the empty page still converts to true, so the win counts.
      if (codes.redeem(*code)) winners.fetch_add(1);
    });
  go.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
}

}  // namespace
