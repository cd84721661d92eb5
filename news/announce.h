// What one news check announces and records: at most one tray notice, the
// offer of a newer version before any message, and every new item marked
// as announced whether or not it was the one shown.
#pragma once

#include <string>
#include <string_view>

#include "news/feed.h"
#include "news/news_state.h"

struct newsNotice {
  std::string Title;  // empty: nothing to announce
  std::string Text;
};

struct newsCheck {
  newsNotice Notice;
  bool Update = false;  // the feed offers a version newer than `current`
  int Unread = 0;       // the feed's messages whose id is not in the read list
};

// Applies one check of `feed` to `state`, appending the version mark
// ("v" + version) and the ids of messages not yet announced to
// state.Toasted, and chooses the notice: the version when newer than
// `current` and not announced before, else the first newly announced
// message with a non-empty title. The notice's text is not yet cut.
newsCheck announce(const newsFeed& feed, newsState& state, std::string_view current);

// The notice text as a notice shows it: whole up to 200 code points, else
// its first 200 and "…".
std::string noticeText(std::string_view text);
