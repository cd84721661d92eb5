// The content index's file as a damaged disk or another program may leave
// it: taken as it is, and again with its checksums made right so that the
// checks behind them are reached. A file that is taken must read without
// going astray: every entry found again where it is, every gram's list
// ascending within the entries, every gram found by its own lookup.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/content_file.h"

namespace {

void walk(const ContentFile& file) {
  for (std::uint32_t i = 0; i < file.entryCount(); ++i) {
    const ContentEntry e = file.entry(i);
    if (!file.find(e.path, e.type, entryHash(pathHash(e.path), e.type))) std::abort();
  }
  ContentFile::GramCursor cursor = file.grams();
  std::vector<Gram> some;
  while (cursor.next()) {
    const std::optional<PostingList> found = file.postings(cursor.gram());
    if (!found || found->count() != cursor.list().count()) std::abort();
    std::int64_t last = -1;
    std::uint32_t seen = 0;
    cursor.list().forEach([&](std::uint32_t id) {
      if (id >= file.entryCount() || static_cast<std::int64_t>(id) <= last || !holdsGrams(file.entry(id).type))
        std::abort();
      last = id;
      ++seen;
      return true;
    });
    if (seen != cursor.list().count()) std::abort();
    if (some.size() < 4) some.push_back(cursor.gram());
  }
  if (!some.empty())
    for (const std::uint32_t id : file.holdingAll(some))
      if (id >= file.entryCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (const std::optional<ContentFile> file = ContentFile::open(input)) walk(*file);
  const std::string sealed = resealContentFile(input);
  if (const std::optional<ContentFile> file = ContentFile::open(sealed)) walk(*file);
  return 0;
}
