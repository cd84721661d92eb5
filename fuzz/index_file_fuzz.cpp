// The saved index as another user or a damaged disk may leave it: the
// input is the file's payload, given the header whose checksum it needs,
// so that the parser itself is reached. A file that is taken holds only
// names an entry can have, and what it writes back reads as the same and
// writes back to its own bytes (the values of an entry without information
// mean nothing and are not kept).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/index_file.h"
#include "platform/paths.h"

namespace {

void checkNames(const FolderNode& node, bool top) {
  if (!top && !isEntryName(node.name())) std::abort();
  for (size_t i = 0; i < node.contents().size(); ++i)
    if (!isEntryName(node.contents().name(i))) std::abort();
  for (const NodePtr& sub : node.subs()) checkNames(*sub, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // As a whole file too, where only the header's checks apply.
  decodeIndex(input);
  const std::string file = withIndexHeader(input);
  const std::optional<std::vector<SavedPlace>> places = decodeIndex(file);
  if (!places) return 0;
  for (const SavedPlace& place : *places) checkNames(*place.tree, true);
  const std::string written = encodeIndex(*places);
  const std::optional<std::vector<SavedPlace>> again = decodeIndex(written);
  if (!again || encodeIndex(*again) != written) std::abort();
  return 0;
}
