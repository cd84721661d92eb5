#include "search/duplicates.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/hex.h"
#include "platform/file_reader.h"
#include "platform/paths.h"
#include "platform/random_access_file.h"
#include "platform/sha256.h"
#include "search/fingerprint.h"

namespace {

constexpr std::size_t kHashReadSize = 1024 * 1024;
// The first pass reads this much at each end of a file: files of one size
// that differ mostly differ there (headers, lengths, trailers), and two
// such reads cost far less than reading a large file whole.
constexpr std::int64_t kEdge = 4 * 1024;
// Hashing runs on this many threads at most: SHA-256 keeps a core busy,
// and reading cached files scales with the cores.
constexpr unsigned kMaxHashThreads = 8;

struct Group {
  std::int64_t size;
  std::vector<std::size_t> members;  // indices into the hits, ascending
};

// The fingerprint of a file's first and last kEdge bytes, by its listed
// size: equal files have equal ones. A file of at most 2 * kEdge bytes is
// read whole. nullopt when it cannot be opened as a regular file or read.
// `buffer` holds at least 2 * kEdge bytes.
std::optional<std::uint64_t> edgeFingerprint(const std::string& path, std::int64_t size, char* buffer) {
  std::optional<RandomAccessFile> file = RandomAccessFile::open(path);
  FileInfo info;
  if (!file || !file->info(info) || !info.isRegular) return std::nullopt;
  const std::int64_t whole = std::min(size, 2 * kEdge);
  // One read for a file that fits, else its head and its tail side by side.
  const std::int64_t head = size <= 2 * kEdge ? whole : kEdge;
  const std::int64_t offsets[2] = {0, size - (whole - head)};
  const std::int64_t lengths[2] = {head, whole - head};
  std::int64_t at = 0;
  for (int part = 0; part < 2; ++part) {
    for (std::int64_t done = 0; done < lengths[part];) {
      const std::int64_t n = file->readAt(offsets[part] + done, buffer + at + done,
                                          static_cast<std::size_t>(lengths[part] - done));
      if (n <= 0) return std::nullopt;
      done += n;
    }
    at += lengths[part];
  }
  return fingerprint(buffer, static_cast<std::size_t>(whole));
}

// hashFile reading through `buffer`, which holds kHashReadSize bytes.
std::optional<std::string> hashWhole(const std::string& path, char* buffer) {
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return std::nullopt;
  std::optional<Sha256> hasher = Sha256::create();
  if (!hasher) return std::nullopt;
  // Large reads keep the system calls few on multi-gigabyte files.
  while (true) {
    const std::int64_t n = file->read(buffer, kHashReadSize);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (!hasher->update(buffer, static_cast<std::size_t>(n))) return std::nullopt;
  }
  const std::optional<Sha256Digest> digest = hasher->finish();
  if (!digest) return std::nullopt;
  return hexText(*digest);
}

// Whether the two files hold the same bytes, read side by side through
// the halves of `buffer` (kHashReadSize bytes). False as well when either
// cannot be opened or read to its end.
bool sameContents(const std::string& a, const std::string& b, char* buffer) {
  std::optional<FileReader> first = FileReader::open(a);
  std::optional<FileReader> second = first ? FileReader::open(b) : std::nullopt;
  if (!second) return false;
  const std::size_t half = kHashReadSize / 2;
  // A read delivers fewer bytes only at the end of its file, so two equal
  // files give equal counts at every step.
  for (;;) {
    const std::int64_t n = first->read(buffer, half);
    const std::int64_t m = second->read(buffer + half, half);
    if (n < 0 || n != m || std::memcmp(buffer, buffer + half, static_cast<std::size_t>(n)) != 0) return false;
    if (n == 0) return true;
  }
}

// Hands the files of one pass to several threads, in order, writing the
// progress as each is taken up.
class HashPass {
 public:
  HashPass(const Cancellation& search, Progress& progress, std::mutex& progressMu)
      : search_(search), progress_(progress), progressMu_(progressMu) {}

  // Runs work(k, path(k), buffer) for every k below count, with a buffer
  // of kHashReadSize bytes that each thread owns (thread-local storage is
  // not trusted to be cleaned up on every system), checking the search
  // before each; path(k) names file k in the progress, and when `counted`
  // the progress Scanned is k as it is taken up. Returns how many were
  // taken up: fewer than count, or any at all, once cancelled.
  template <typename Path, typename Work>
  std::size_t run(std::size_t count, bool counted, Path path, Work work) {
    std::size_t next = 0;  // guarded by progressMu_: taking a file and naming it are one step
    const auto worker = [&] {
      const std::unique_ptr<char[]> buffer(new char[kHashReadSize]);
      for (;;) {
        std::size_t k;
        std::string name;
        if (search_.cancelled()) return;
        {
          std::lock_guard lock(progressMu_);
          if (next >= count) return;
          k = next++;
          name = path(k);
          progress_.Phase = "hash";
          progress_.Dir = name;
          if (counted) progress_.Scanned = static_cast<std::int64_t>(k);
        }
        work(k, name, buffer.get());
      }
    };
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 2u, kMaxHashThreads)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    std::lock_guard lock(progressMu_);
    return next;
  }

 private:
  const Cancellation& search_;
  Progress& progress_;
  std::mutex& progressMu_;
};

}  // namespace

std::optional<std::string> hashFile(const std::string& path) {
  const std::unique_ptr<char[]> buffer(new char[kHashReadSize]);
  return hashWhole(path, buffer.get());
}

std::vector<Result> FindDuplicates(const Cancellation& search, const std::vector<Result>& hits, Progress& progress,
                                   std::mutex& progressMu) {
  std::unordered_map<std::int64_t, std::vector<std::size_t>> bySize;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!hits[i].IsDir && hits[i].Size > 0) bySize[hits[i].Size].push_back(i);
  }
  // Every file that shares its size, in input order: files of one folder
  // are read one after another, while the system still holds its entries.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!hits[i].IsDir && hits[i].Size > 0 && bySize[hits[i].Size].size() >= 2) candidates.push_back(i);
  }
  if (candidates.empty()) return {};
  const auto pathOf = [&](std::size_t i) { return cleanPath(resultPath(hits[i])); };

  // First pass: a fingerprint of the ends of every file, far cheaper than
  // a digest. Only files whose size and fingerprint another file shares
  // can be equal to it.
  HashPass pass(search, progress, progressMu);
  std::vector<std::optional<std::uint64_t>> prints(candidates.size());
  const std::size_t taken = pass.run(
      candidates.size(), true, [&](std::size_t k) { return pathOf(candidates[k]); },
      [&](std::size_t k, const std::string& path, char* buffer) {
        prints[k] = edgeFingerprint(path, hits[candidates[k]].Size, buffer);
      });
  if (taken > 0) {
    // The last file taken is counted too once the finder is done with it.
    std::lock_guard<std::mutex> lock(progressMu);
    progress.Scanned = static_cast<std::int64_t>(taken);
  }
  if (taken < candidates.size() || search.cancelled()) return {};

  struct Printed {
    std::int64_t size;
    std::uint64_t print;
    std::size_t hit;
  };
  std::vector<Printed> printed;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (prints[k]) printed.push_back({hits[candidates[k]].Size, *prints[k], candidates[k]});
  }
  std::sort(printed.begin(), printed.end(), [](const Printed& a, const Printed& b) {
    return std::tie(a.size, a.print, a.hit) < std::tie(b.size, b.print, b.hit);
  });
  // Second pass: every other file that shares size and fingerprint with
  // the first of its kind (its reference) is compared with it byte for
  // byte, which costs far less than a digest of each. Equal contents are
  // what equal digests stand for, so the groups are the same.
  struct Comparison {
    std::size_t reference;  // hit indices
    std::size_t member;
  };
  std::vector<Comparison> comparisons;
  for (std::size_t begin = 0, end; begin < printed.size(); begin = end) {
    for (end = begin + 1; end < printed.size() && printed[end].size == printed[begin].size &&
                          printed[end].print == printed[begin].print;
         ++end) {
    }
    for (std::size_t k = begin + 1; k < end; ++k) comparisons.push_back({printed[begin].hit, printed[k].hit});
  }
  std::vector<char> same(comparisons.size(), 0);
  if (pass.run(
          comparisons.size(), false, [&](std::size_t k) { return pathOf(comparisons[k].member); },
          [&](std::size_t k, const std::string& path, char* buffer) {
            same[k] = sameContents(pathOf(comparisons[k].reference), path, buffer);
          }) < comparisons.size() ||
      search.cancelled()) {
    return {};
  }
  std::vector<Group> groups;
  std::vector<std::size_t> unsure;  // files unlike their reference (or unreadable), in input order
  for (std::size_t k = 0; k < comparisons.size(); ++k) {
    if (!same[k]) {
      unsure.push_back(comparisons[k].member);
      continue;
    }
    const std::size_t reference = comparisons[k].reference;
    if (groups.empty() || groups.back().members.front() != reference) {
      groups.push_back({hits[reference].Size, {reference}});
    }
    groups.back().members.push_back(comparisons[k].member);
  }
  std::sort(unsure.begin(), unsure.end());

  // Third pass, seldom needed: files that matched no reference are grouped
  // by the digest of their whole contents.
  std::vector<std::optional<std::string>> digests(unsure.size());
  if (pass.run(
          unsure.size(), false, [&](std::size_t k) { return pathOf(unsure[k]); },
          [&](std::size_t k, const std::string& path, char* buffer) { digests[k] = hashWhole(path, buffer); }) < unsure.size() ||
      search.cancelled()) {
    return {};
  }
  std::map<std::pair<std::int64_t, std::string>, std::vector<std::size_t>> byDigest;
  for (std::size_t k = 0; k < unsure.size(); ++k) {
    if (digests[k]) byDigest[{hits[unsure[k]].Size, *digests[k]}].push_back(unsure[k]);
  }
  for (auto& [key, alike] : byDigest) {
    if (alike.size() >= 2) groups.push_back({key.first, std::move(alike)});
  }

  // Equal sizes fall back to input order so that the numbering does not
  // depend on how the buckets happened to be stored.
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.size != b.size ? a.size > b.size : a.members.front() < b.members.front();
  });
  std::vector<Result> out;
  std::int64_t number = 0;
  for (const Group& g : groups) {
    ++number;
    for (const std::size_t i : g.members) {
      out.push_back(hits[i]);
      out.back().Group = number;
    }
  }
  return out;
}
