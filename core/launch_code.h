// One-time launch codes: the page address given to a browser on its command
// line (which every local user can read) carries a code that is exchanged
// once for the API token, instead of the token itself.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The codes issued by one process. Safe on any number of threads: every
// member takes the one mutex.
class LaunchCodes {
 public:
  using Clock = std::chrono::steady_clock;

  // Long enough for a browser to start on a slow machine, short enough
  // that an address read from a process list is worthless soon after.
  static constexpr std::chrono::milliseconds kLifetime{60000};

  explicit LaunchCodes(std::chrono::milliseconds lifetime = kLifetime) : lifetime_(lifetime) {}

  // A fresh code (16 random bytes as 32 lower-case hex digits) that leads
  // to `pagePath` once, until the lifetime has passed after `now`; nullopt
  // when the random source fails.
  std::optional<std::string> issue(std::string pagePath, Clock::time_point now = Clock::now());

  // The page path of `code` when it was issued here, is unused and has not
  // expired at `now`; the code is spent by this call. nullopt otherwise.
  // Every live code is compared in time that depends only on the lengths,
  // so a wrong guess learns nothing from the timing. Of concurrent callers
  // with the same code exactly one succeeds.
  std::optional<std::string> redeem(std::string_view code, Clock::time_point now = Clock::now());

 private:
  struct Issued {
    std::string code;
    std::string pagePath;
    Clock::time_point expires;
  };

  const std::chrono::milliseconds lifetime_;
  std::mutex mutex_;            // guards issued_; taken by issue and redeem
  std::vector<Issued> issued_;  // unspent codes, expired ones dropped at redeem
};
