/*
 * Splits the reads of one large file among several threads and combines what they find into one
 * answer. plan() decides whether to split, each search() call covers one range of reads, and
 * answer() is meaningful only after the call that returned true. The pieces share two atomics: the
 * lowest matching index and the count still to finish.
 */
#include "search/split_read.h"

#include <algorithm>
#include <utility>

#include "platform/file_reader.h"

std::shared_ptr<SplitRead> SplitRead::plan(std::string path, std::int64_t size, std::string_view needle,
                                           bool ignoreAccents, bool wantLine, std::size_t most,
                                           const Cancellation& stop) {
  if (size < kLeastSize || size > kMaxContentSearchSize || most < 2 || !splitsExactly(needle, ignoreAccents))
    return nullptr;
  // Pieces of a few MB at least: each opens the file and begins afresh.
  const std::int64_t byTheSize = size / (kLeastSize / 4);
  // At most one piece per 4 MiB: a 16 MiB file with `most` at 8 gets 4 pieces.
  const std::size_t pieces = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(most),
                                                                              byTheSize));
  return std::make_shared<SplitRead>(std::move(path), size, std::string(needle), wantLine, pieces, stop);
}

SplitRead::SplitRead(std::string path, std::int64_t size, std::string needle, bool wantLine, std::size_t pieces,
                     const Cancellation& stop)
    : path_(std::move(path)),
      size_(size),
      needle_(std::move(needle)),
      wantLine_(wantLine),
      pieces_(pieces),
      earliest_(pieces),
      left_(pieces) {
  const std::int64_t reads = contentReads(size);
  const auto count = static_cast<std::int64_t>(pieces);
  // With 10 reads and 4 pieces the ranges are [0,3), [2,6), [5,8) and [7,10), the end exclusive.
  for (std::size_t i = 0; i < pieces; ++i) {
    Piece& piece = pieces_[i];
    piece.firstRead = reads * static_cast<std::int64_t>(i) / count;
    // One read more than its share: a match that begins in its last read
    // and ends in the next piece's first is this piece's.
    piece.endRead = std::min(reads, reads * static_cast<std::int64_t>(i + 1) / count + 1);
    piece.stop = stop.child();
  }
}

bool SplitRead::search(std::size_t index, ContentScratch& scratch) {
  Piece& piece = pieces_[index];
  if (index < earliest_.load() && !piece.stop.cancelled()) {
    std::optional<FileReader> file = FileReader::open(path_);
    std::string line;
    piece.matched = file && readsOfFileContain(*file, piece.firstRead, piece.endRead, needle_, size_, piece.stop,
                                               scratch, wantLine_ ? &line : nullptr);
    piece.finished = !piece.stop.cancelled();
    piece.line = std::move(line);
    if (piece.matched) {
      std::size_t was = earliest_.load();
      // Lowers earliest_ to the minimum: a failed exchange reloads `was`, and the loop ends once a
      // lower index stands there.
      while (index < was && !earliest_.compare_exchange_weak(was, index)) {
      }
      // Earlier pieces run on, since one may still hold an earlier match.
      for (std::size_t later = index + 1; later < pieces_.size(); ++later) pieces_[later].stop.cancel();
    }
  }
  // The last piece to finish sees every other's fields through this count.
  return left_.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

std::optional<std::string> SplitRead::answer() const {
  const std::size_t first = earliest_.load();
  // Only pieces before the match must be finished: with a match in piece 2, a stopped piece 3
  // changes nothing.
  for (std::size_t i = 0; i < first; ++i)
    if (!pieces_[i].finished) return std::nullopt;
  if (first == pieces_.size()) return std::nullopt;
  return pieces_[first].line;
}
