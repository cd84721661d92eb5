#include "search/content.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/file_reader.h"
#include "platform/memsearch.h"
#include "platform/unicode.h"

namespace {

constexpr std::size_t kReadSize = 256 * 1024;
// The most bytes of one UTF-8 character that a read can end with while
// the character's last byte is still to come.
constexpr std::size_t kMaxCutCharacter = 3;

// Walker threads search thousands of files each, so their buffers outlive
// a call: no allocation per file once a thread has warmed up.
struct SearchBuffers {
  // A cut character's first bytes at the front, the next read behind them.
  std::unique_ptr<char[]> raw{new char[kMaxCutCharacter + kReadSize]};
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

// How many bytes at the end of data begin a character that is not complete
// yet: a lead byte followed by fewer continuation bytes than it announces.
// Anything else (ASCII, a complete character, bytes that can never start a
// character) is left to the lowering, as the whole file would be.
std::size_t cutCharacterLength(const char* data, std::size_t n) {
  for (std::size_t back = 1; back <= kMaxCutCharacter && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(data[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

bool fileContains(const std::string& path, std::string_view needle, std::int64_t size,
                  const Cancellation& cancel) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return false;

  const bool asciiNeedle = isAscii(needle);
  SearchBuffers& b = buffers();
  std::string& window = b.window;
  window.clear();
  const std::size_t keep = needle.size() - 1;
  std::size_t cut = 0;  // bytes of a cut character waiting at the front of raw
  // A file that grows while it is read would otherwise keep the walker
  // here for as long as it grows.
  std::int64_t left = size;
  while (left > 0 && !cancel.cancelled()) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadSize));
    const std::int64_t n = file->read(b.raw.get() + cut, want);
    if (n < 0) return false;
    left = n == 0 ? 0 : left - n;
    const std::size_t held = cut + static_cast<std::size_t>(n);
    // At the end a cut character stays cut: it reads as U+FFFD, as the
    // whole file would.
    const std::size_t next = left > 0 ? cutCharacterLength(b.raw.get(), held) : 0;
    const std::string_view chunk(b.raw.get(), held - next);
    if (asciiNeedle) {
      appendAsciiView(window, chunk);
    } else {
      appendLower(window, chunk);
    }
    if (containsBytes(window, needle)) return true;
    // Only the last needle-1 bytes can still start a match that the next
    // read completes.
    window.erase(0, window.size() - std::min(window.size(), keep));
    std::memmove(b.raw.get(), b.raw.get() + chunk.size(), next);
    cut = next;
  }
  return false;
}
