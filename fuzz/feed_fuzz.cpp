// The news feed as a hostile or broken server may answer it: any body is
// decoded or refused, and the version it offers compares sanely with ours.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "news/feed.h"

namespace {

// Newer than is a strict order: never both ways, never with itself.
void checkOrder(std::string_view a, std::string_view b) {
  if (newerVersion(a, a) || (newerVersion(a, b) && newerVersion(b, a))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<newsFeed> feed =
      decodeFeed(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!feed) return 0;
  checkOrder(feed->Latest.Version, "1.3.0");
  if (feed->Messages) {
    for (const newsItem& item : *feed->Messages) {
      if (std::to_string(item.ID) != item.idText()) std::abort();
      checkOrder(feed->Latest.Version, item.Title);
    }
  }
  return 0;
}
