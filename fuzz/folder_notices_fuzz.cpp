// The reading of the notice records Windows writes for a watched tree: any
// bytes give folders at or below the place, never one outside it, and a
// buffer that is not read whole reports the place itself.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/folder_notices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string place = "C:\\Data";
  FolderChangeSet changes(PathStyle::windows);
  addDirectoryNotices(place, std::span(data, size), changes);
  const std::vector<FolderChange> reported = changes.take();
  if (reported.empty()) std::abort();
  for (const FolderChange& change : reported) {
    if (!isAtOrBelow(change.folder, place, PathStyle::windows)) std::abort();
    if (change.what == FolderChange::What::everything && change.folder != place) std::abort();
  }
  return 0;
}
