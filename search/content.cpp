#include "search/content.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/file_reader.h"
#include "platform/memsearch.h"
#include "platform/utf.h"
#include "search/lowered_find.h"
#include "search/match_line.h"

namespace {

constexpr std::size_t kReadSize = 256 * 1024;
// The most bytes of one UTF-8 character that a read can end with while
// the character's last byte is still to come.
constexpr std::size_t kMaxCutCharacter = 3;

}  // namespace

struct ContentScratch::Buffers {
  // A cut character's first bytes at the front, the next read behind them.
  std::unique_ptr<char[]> raw{new char[kMaxCutCharacter + kReadSize]};
  // The lowered end of what was read so far, where a match may begin that
  // the next read completes.
  std::string carry;
  // The bytes the carry was lowered from (a few more at most), and with the
  // read behind them, the text searched for the line of a match across the
  // two.
  std::string carryBytes;
  std::string joined;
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

// The line of text[from, to), whole lines that hold a match, where the
// first match stands, less a CR before its line feed: the range is halved
// at line feeds, which no match spans.
std::string_view lineHolding(std::string_view text, std::size_t from, std::size_t to, const LoweredFinder& finder,
                             std::string& scratch) {
  while (true) {
    const std::string_view range = text.substr(from, to - from);
    std::size_t feed = range.find('\n', range.size() / 2);
    if (feed == range.npos) feed = range.rfind('\n', range.size() / 2);
    if (feed == range.npos) break;
    feed += from;
    if (finder.contains(text.substr(from, feed - from), scratch)) {
      to = feed;
    } else {
      from = feed + 1;
    }
  }
  std::string_view line = text.substr(from, to - from);
  if (to < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Where the finder knows no more than that many lines hold the first
// match (it lowered them whole), they are searched in stretches of whole
// lines that grow from the first size to the last: the stretch that holds
// the match is never much longer than what came before it, and only that
// one is halved down to the line.
constexpr std::size_t kFirstStretch = 1024;
constexpr std::size_t kLastStretch = 64 * 1024;

std::string_view firstLineWithin(std::string_view text, std::size_t from, std::size_t to,
                                 const LoweredFinder& finder, std::string& scratch) {
  std::size_t stretch = kFirstStretch;
  for (std::size_t pos = from; pos < to; stretch = std::min(2 * stretch, kLastStretch)) {
    const std::size_t cut = pos + stretch < to ? text.find('\n', pos + stretch) : text.npos;
    const std::size_t end = cut == text.npos || cut > to ? to : cut;
    if (end == to || finder.contains(text.substr(pos, end - pos), scratch))
      return lineHolding(text, pos, end, finder, scratch);
    pos = end + 1;
  }
  return lineHolding(text, from, to, finder, scratch);
}

// Whether text holds the finder's needle, which holds no line feed; when
// it does, the first line that holds it as shownLine shows it. A line ends
// at a line feed or at the end of text. At the start of a file a
// byte-order mark is no part of the first line.
std::optional<std::string> firstMatchingLine(std::string_view text, bool fileStart, const LoweredFinder& finder,
                                             std::string& scratch) {
  const std::optional<LoweredFinder::Span> at = finder.locate(text, scratch);
  if (!at) return std::nullopt;
  // The whole lines that the span the first match overlaps touches; a line
  // feed at either end of the span is none of the match's.
  const std::size_t before = text.rfind('\n', at->first);
  const std::size_t from = before == text.npos ? 0 : before + 1;
  const std::size_t to = std::min(text.find('\n', at->second - 1), text.size());
  std::string_view line = firstLineWithin(text, from, to, finder, scratch);
  if (fileStart && line.data() == text.data() && line.starts_with(kByteOrderMark))
    line.remove_prefix(kByteOrderMark.size());
  return shownLine(line, finder.needle(), finder.ignoresAccents());
}

}  // namespace

bool textContains(std::string_view text, std::string_view needle, ContentScratch& scratch,
                  bool ignoreAccents) {
  if (needle.empty()) return false;
  ContentScratch::Buffers& b = *scratch.buffers;
  return finderFor(b, needle, ignoreAccents).contains(text, b.lowered);
}

bool fileContains(const std::string& path, std::string_view needle, std::int64_t size,
                  const Cancellation& cancel, ContentScratch& scratch, bool ignoreAccents, std::string* firstLine) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  std::optional<FileReader> file = FileReader::open(path);
  return file && readerContains(*file, needle, size, cancel, scratch, ignoreAccents, firstLine);
}

namespace {

// Reads `size` bytes from where the file stands, 256 KiB at a time; the
// first read takes `early` bytes more (at most kMaxCutCharacter), those of
// a character that a whole read would have carried over from the read
// before. `fileStart` when the reader stands at the start of the file.
bool readsContain(FileReader& file, std::string_view needle, std::int64_t size, const Cancellation& cancel,
                  ContentScratch& scratch, bool ignoreAccents, std::string* firstLine, bool fileStart,
                  std::size_t early) {
  ContentScratch::Buffers& b = *scratch.buffers;
  const LoweredFinder& finder = finderFor(b, needle, ignoreAccents);
  b.carry.clear();
  b.carryBytes.clear();
  // A needle that holds a line feed lies in no line: the reads are then
  // searched whole, and the line is left empty.
  const bool byLine = firstLine && needle.find('\n') == needle.npos;
  if (firstLine) firstLine->clear();
  bool start = fileStart;  // the first read, which may begin with a byte-order mark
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
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadSize + early));
    early = 0;
    const std::int64_t n = file.read(b.raw.get() + cut, want);
    if (n < 0) return false;
    left = n == 0 ? 0 : left - n;
    const std::size_t held = cut + static_cast<std::size_t>(n);
    // At the end a cut character stays cut: it reads as U+FFFD, as the
    // whole file would.
    const std::size_t next = left > 0 ? cutCharacterLength(std::string_view(b.raw.get(), held)) : 0;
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
      if (containsBytes(b.seam, needle)) {
        if (byLine) {
          b.joined = b.carryBytes;
          b.joined += chunk;
          *firstLine = firstMatchingLine(b.joined, false, finder, b.lowered).value_or(std::string());
        }
        return true;
      }
    }
    if (byLine) {
      if (std::optional<std::string> line = firstMatchingLine(chunk, start, finder, b.lowered)) {
        *firstLine = std::move(*line);
        return true;
      }
    } else if (finder.contains(chunk, b.lowered)) {
      return true;
    }
    start = false;
    // Only the last needle-1 lowered bytes can still start a match that
    // the next read completes; a read too short to hold them adds to them.
    std::size_t tail = chunk.size();
    b.lowered.clear();
    for (std::size_t span = reach; tail > 0 && b.lowered.size() < keep; span *= 2) {
      tail = characterStartAtOrBefore(chunk, chunk.size() - std::min(chunk.size(), span));
      b.lowered.clear();
      finder.appendLowered(b.lowered, chunk.substr(tail));
    }
    if (tail > 0) {
      b.carry.clear();
      b.carryBytes.clear();
    }
    b.carry += b.lowered;
    b.carry.erase(0, b.carry.size() - std::min(b.carry.size(), keep));
    // The carry was lowered from the bytes after `tail`, with those of
    // reads before when this one was too short.
    const std::size_t kept = std::max(reach, chunk.size() - tail);
    b.carryBytes += chunk.substr(tail);
    if (b.carryBytes.size() > kept)
      b.carryBytes.erase(0, characterStartAtOrBefore(b.carryBytes, b.carryBytes.size() - kept));
    std::memmove(b.raw.get(), b.raw.get() + chunk.size(), next);
    cut = next;
  }
  return false;
}

// Where the whole read's read `read` begins: at read * kReadSize, less the
// bytes of a character cut there, which the read before carried over.
std::optional<std::int64_t> readBegins(FileReader& file, std::int64_t read) {
  const std::int64_t grid = read * static_cast<std::int64_t>(kReadSize);
  if (read == 0) return grid;
  char before[kMaxCutCharacter];
  if (!file.seek(grid - static_cast<std::int64_t>(kMaxCutCharacter))) return std::nullopt;
  std::size_t got = 0;
  while (got < kMaxCutCharacter) {
    const std::int64_t n = file.read(before + got, kMaxCutCharacter - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Short of the grid the file ended there: nothing is carried over.
  if (got < kMaxCutCharacter) return grid;
  return grid - static_cast<std::int64_t>(cutCharacterLength(std::string_view(before, got)));
}

}  // namespace

bool readerContains(FileReader& file, std::string_view needle, std::int64_t size, const Cancellation& cancel,
                    ContentScratch& scratch, bool ignoreAccents, std::string* firstLine) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  return readsContain(file, needle, size, cancel, scratch, ignoreAccents, firstLine, true, 0);
}

std::int64_t contentReads(std::int64_t size) {
  return (size + static_cast<std::int64_t>(kReadSize) - 1) / static_cast<std::int64_t>(kReadSize);
}

bool splitsExactly(std::string_view needle, bool ignoreAccents) {
  // Each character of 4 bytes at most lowers to 1 byte at least, so a read
  // lowers to more than such a needle: no match spans more than two reads,
  // and the carry never reaches into the read before the one it follows.
  // Ignoring accents, a read of combining marks folds to nothing.
  return !ignoreAccents && !needle.empty() && needle.size() < kReadSize / 8;
}

bool readsOfFileContain(FileReader& file, std::int64_t firstRead, std::int64_t endRead, std::string_view needle,
                        std::int64_t size, const Cancellation& cancel, ContentScratch& scratch,
                        std::string* firstLine) {
  if (size > kMaxContentSearchSize || needle.empty()) return false;
  const std::optional<std::int64_t> from = readBegins(file, firstRead);
  if (!from) return false;
  std::int64_t to = size;
  if (endRead < contentReads(size)) {
    const std::optional<std::int64_t> end = readBegins(file, endRead);
    if (!end) return false;
    to = std::min(*end, size);
  }
  if (!file.seek(*from) || to <= *from) return false;
  const auto early = static_cast<std::size_t>(firstRead * static_cast<std::int64_t>(kReadSize) - *from);
  return readsContain(file, needle, to - *from, cancel, scratch, false, firstLine, firstRead == 0, early);
}
