// The read of one large file for a needle, cut into pieces that idle
// walkers search at once: a single 180 MB file read by one walker kept a
// search from the content index waiting long after every other file was
// done. The answer is exactly the whole read's, its first line included.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "search/content.h"

class SplitRead {
 public:
  // Files smaller than this are read whole by one walker.
  static constexpr std::int64_t kLeastSize = 16 * 1024 * 1024;

  // The pieces (at most `most`) of the file at `path`, `size` bytes as
  // listed, searched for `needle` (lowered); nullptr when it is too small
  // to split or the split could answer otherwise than the whole read (see
  // splitsExactly). `wantLine` when the first line that holds it is asked
  // for. The pieces stop once `stop` fires.
  static std::shared_ptr<SplitRead> plan(std::string path, std::int64_t size, std::string_view needle,
                                         bool ignoreAccents, bool wantLine, std::size_t most,
                                         const Cancellation& stop);

  SplitRead(std::string path, std::int64_t size, std::string needle, bool wantLine, std::size_t pieces,
            const Cancellation& stop);

  std::size_t pieces() const { return pieces_.size(); }
  const std::string& path() const { return path_; }

  // Searches piece `index`; once an earlier piece has matched, a later one
  // stops, since the earliest match is the file's. True when this was the
  // last piece to finish: answer() then holds the file's answer. Each
  // piece once, on any thread.
  bool search(std::size_t index, ContentScratch& scratch);

  // After the last piece: the line of the first match (empty when no line
  // was asked for) when the file holds the needle, nullopt when it does
  // not or when the search was stopped before every piece was read.
  std::optional<std::string> answer() const;

 private:
  struct Piece {
    std::int64_t firstRead = 0, endRead = 0;
    Cancellation stop;
    bool matched = false, finished = false;  // written by its own search, read after the last one
    std::string line;
  };

  const std::string path_;
  const std::int64_t size_;
  const std::string needle_;
  const bool wantLine_;
  std::vector<Piece> pieces_;
  std::atomic<std::size_t> earliest_;  // the first piece known to match, or pieces()
  std::atomic<std::size_t> left_;      // pieces still to finish
};
