#include "search/content.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/file_reader.h"
#include "platform/memsearch.h"
#include "platform/utf.h"
#include "search/lowered_find.h"

namespace {

constexpr std::size_t kReadSize = 256 * 1024;
// The most bytes of one UTF-8 character that a read can end with while
// the character's last byte is still to come.
constexpr std::size_t kMaxCutCharacter = 3;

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

struct ContentScratch::Buffers {
  // A cut character's first bytes at the front, the next read behind them.
  std::unique_ptr<char[]> raw{new char[kMaxCutCharacter + kReadSize]};
  // The lowered end of what was read so far, where a match may begin that
  // the next read completes.
  std::string carry;
  // The carry with the lowered start of the next read behind it.
  std::string seam;
  // The finder's stretches of lowered text.
  std::string lowered;
  // Built once per needle: beyond ASCII that costs a look at every code point.
  std::optional<LoweredFinder> finder;
};

ContentScratch::ContentScratch() : buffers(std::make_unique<Buffers>()) {}
ContentScratch::~ContentScratch() = default;

namespace {

const LoweredFinder& finderFor(ContentScratch::Buffers& b, std::string_view needle, bool ignoreAccents) {
  if (!b.finder || b.finder->needle() != needle || b.finder->ignoresAccents() != ignoreAccents)
    b.finder.emplace(needle, ignoreAccents);
  return *b.finder;
}

}  // namespace

bool textContains(std::string_view text, std::string_view needle, ContentScratch& scratch,
                  bool ignoreAccents) {
  if (needle.empty()) return false;
  ContentScratch::Buffers& b = *scratch.buffers;
  return finderFor(b, needle, ignoreAccents).contains(text, b.lowered);
}

bool fileContains(const std::string& path, std::string_view needle, std::int64_t size,
                  const Cancellation& cancel, ContentScratch& scratch, bool ignoreAccents) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  std::optional<FileReader> file = FileReader::open(path);
  return file && readerContains(*file, needle, size, cancel, scratch, ignoreAccents);
}

bool readerContains(FileReader& file, std::string_view needle, std::int64_t size, const Cancellation& cancel,
                    ContentScratch& scratch, bool ignoreAccents) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  ContentScratch::Buffers& b = *scratch.buffers;
  const LoweredFinder& finder = finderFor(b, needle, ignoreAccents);
  b.carry.clear();
  const std::size_t keep = needle.size() - 1;
  // Bytes that lower to at least `keep` bytes: no character lowers to
  // nothing, and none takes more than four bytes. With accents ignored a
  // combining mark folds to nothing, so the stretch is doubled until it
  // does (or is the whole read): a run of marks costs its length once more.
  const std::size_t reach = 4 * keep;
  std::size_t cut = 0;  // bytes of a cut character waiting at the front of raw
  // A file that grows while it is read would otherwise keep the walker
  // here for as long as it grows.
  std::int64_t left = size;
  while (left > 0 && !cancel.cancelled()) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadSize));
    const std::int64_t n = file.read(b.raw.get() + cut, want);
    if (n < 0) return false;
    left = n == 0 ? 0 : left - n;
    const std::size_t held = cut + static_cast<std::size_t>(n);
    // At the end a cut character stays cut: it reads as U+FFFD, as the
    // whole file would.
    const std::size_t next = left > 0 ? cutCharacterLength(b.raw.get(), held) : 0;
    const std::string_view chunk(b.raw.get(), held - next);
    // A match that begins in what came before ends within the first
    // `keep` lowered bytes of this read; one inside this read is the
    // finder's to see.
    if (!b.carry.empty()) {
      b.seam = b.carry;
      for (std::size_t done = 0, span = reach; done < chunk.size() && b.seam.size() < b.carry.size() + keep;
           span *= 2) {
        const std::size_t end = characterStartAtOrAfter(chunk, span);
        finder.appendLowered(b.seam, chunk.substr(done, end - done));
        done = end;
      }
      if (containsBytes(b.seam, needle)) return true;
    }
    if (finder.contains(chunk, b.lowered)) return true;
    // Only the last needle-1 lowered bytes can still start a match that
    // the next read completes; a read too short to hold them adds to them.
    std::size_t tail = chunk.size();
    b.lowered.clear();
    for (std::size_t span = reach; tail > 0 && b.lowered.size() < keep; span *= 2) {
      tail = characterStartAtOrBefore(chunk, chunk.size() - std::min(chunk.size(), span));
      b.lowered.clear();
      finder.appendLowered(b.lowered, chunk.substr(tail));
    }
    if (tail > 0) b.carry.clear();
    b.carry += b.lowered;
    b.carry.erase(0, b.carry.size() - std::min(b.carry.size(), keep));
    std::memmove(b.raw.get(), b.raw.get() + chunk.size(), next);
    cut = next;
  }
  return false;
}
