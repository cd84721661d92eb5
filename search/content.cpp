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

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A view of a chunk that answers the same as full lowering for a needle of
// ASCII only: such a needle can match only inside runs of ASCII in the
// lowered text, and these runs are the input's own ASCII bytes, lowered.
// Every other byte becomes 0x80, which ends a run as its true lowered form
// would. One byte in, one byte out, with no branches, so binary files pass
// as fast as text.
void appendAsciiRun(unsigned char* dst, const unsigned char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = src[i];
    const unsigned char lower = static_cast<unsigned char>(b + ((static_cast<unsigned char>(b - 'A') < 26) << 5));
    dst[i] = b & 0x80 ? 0x80 : lower;
  }
}

// The only code points outside ASCII whose lower case is ASCII: KELVIN SIGN
// (to "k") and LATIN CAPITAL LETTER I WITH DOT ABOVE (to "i"). Neither lead
// byte can be a continuation byte, so wherever these bytes stand they
// decode as that letter.
constexpr std::string_view kKelvin = "\xE2\x84\xAA";
constexpr std::string_view kDottedI = "\xC4\xB0";

void appendAsciiView(std::string& out, std::string_view chunk) {
  const size_t base = out.size();
  out.resize(base + chunk.size());
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + base);
  const auto* src = reinterpret_cast<const unsigned char*>(chunk.data());
  size_t pos = 0;
  size_t kelvin = chunk.find(kKelvin);
  size_t dottedI = chunk.find(kDottedI);
  while (true) {
    const size_t next = std::min(kelvin, dottedI);
    const size_t end = next == std::string_view::npos ? chunk.size() : next;
    appendAsciiRun(dst, src + pos, end - pos);
    dst += end - pos;
    if (next == std::string_view::npos) break;
    const bool isKelvin = next == kelvin;
    *dst++ = isKelvin ? 'k' : 'i';
    pos = next + (isKelvin ? kKelvin.size() : kDottedI.size());
    if (isKelvin) {
      kelvin = chunk.find(kKelvin, pos);
    } else {
      dottedI = chunk.find(kDottedI, pos);
    }
  }
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(dst) - out.data()));
}

}  // namespace

bool fileContains(const std::string& path, std::string_view needle, std::int64_t size) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return false;

  const bool asciiNeedle = isAscii(needle);
  SearchBuffers& b = buffers();
  std::string& window = b.window;
  window.clear();
  const std::size_t keep = needle.size() - 1;
  while (true) {
    const std::int64_t n = file->read(b.raw.get(), kReadSize);
    if (n <= 0) return false;
    const std::string_view chunk(b.raw.get(), static_cast<std::size_t>(n));
    if (asciiNeedle) {
      appendAsciiView(window, chunk);
    } else {
      appendLower(window, chunk);
    }
    if (containsBytes(window, needle)) return true;
    // Only the last needle-1 bytes can still start a match that the next
    // read completes.
    window.erase(0, window.size() - std::min(window.size(), keep));
  }
}
