#include "search/content.h"

#include <algorithm>
#include <memory>

#include "platform/file_reader.h"
#include "platform/memsearch.h"
#include "platform/unicode.h"

namespace {

constexpr std::size_t kReadSize = 256 * 1024;

// Walker threads search thousands of files each, so their buffers outlive
// a call: no allocation per file once a thread has warmed up.
struct SearchBuffers {
  std::unique_ptr<char[]> raw{new char[kReadSize]};
  // The carry at the front, the lower-cased chunk behind it.
  std::string window;
};

SearchBuffers& buffers() {
  thread_local SearchBuffers instance;
  return instance;
}

}  // namespace

bool fileContains(const std::string& path, std::string_view needle, std::int64_t size) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return false;

  SearchBuffers& b = buffers();
  std::string& window = b.window;
  window.clear();
  const std::size_t keep = needle.size() - 1;
  while (true) {
    const std::int64_t n = file->read(b.raw.get(), kReadSize);
    if (n <= 0) return false;
    appendLower(window, std::string_view(b.raw.get(), static_cast<std::size_t>(n)));
    if (containsBytes(window, needle)) return true;
    // Only the last needle-1 bytes can still start a match that the next
    // read completes.
    window.erase(0, window.size() - std::min(window.size(), keep));
  }
}
