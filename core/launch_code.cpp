/*
 * Keeps issued codes in a list with their page and expiry; redeeming one removes it, so it works
 * once.
 */
#include "core/launch_code.h"

#include <algorithm>

#include "core/guard.h"
#include "core/random_token.h"

std::optional<std::string> LaunchCodes::issue(std::string pagePath, Clock::time_point now) {
  std::optional<std::string> code = makeRandomToken();
  if (!code) return std::nullopt;
  std::lock_guard lock(mutex_);
  issued_.push_back({*code, std::move(pagePath), now + lifetime_});
  return code;
}

std::optional<std::string> LaunchCodes::redeem(std::string_view code, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Expired entries go before the search, so none can match; a code is already dead at the exact
  // instant it expires.
  std::erase_if(issued_, [now](const Issued& entry) { return now >= entry.expires; });
  // Every entry is compared, also after a match, so the time taken does not
  // tell which entry matched.
  auto match = issued_.end();
  for (auto it = issued_.begin(); it != issued_.end(); ++it)
    if (tokensEqual(code, it->code) && match == issued_.end()) match = it;
  if (match == issued_.end()) return std::nullopt;
  // The path is moved out first because erase() destroys the entry.
  std::string pagePath = std::move(match->pagePath);
  issued_.erase(match);
  return pagePath;
}
