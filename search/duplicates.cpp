#include "search/duplicates.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/token.h"
#include "platform/file_reader.h"
#include "platform/paths.h"
#include "platform/sha256.h"

namespace {

constexpr std::size_t kHashReadSize = 1024 * 1024;

struct Group {
  std::int64_t size;
  std::vector<std::size_t> members;  // indices into the hits, ascending
};

}  // namespace

std::optional<std::string> hashFile(const std::string& path) {
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return std::nullopt;
  std::optional<Sha256> hasher = Sha256::create();
  if (!hasher) return std::nullopt;
  // Large reads keep the system calls few on multi-gigabyte files; the
  // buffer stays with the thread for its next file.
  thread_local const std::unique_ptr<char[]> buffer(new char[kHashReadSize]);
  while (true) {
    const std::int64_t n = file->read(buffer.get(), kHashReadSize);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (!hasher->update(buffer.get(), static_cast<std::size_t>(n))) return std::nullopt;
  }
  const std::optional<Sha256Digest> digest = hasher->finish();
  if (!digest) return std::nullopt;
  return toHex(digest->data(), digest->size());
}

std::vector<Result> FindDuplicates(const Cancellation& search, const std::vector<Result>& hits, Progress& progress,
                                   std::mutex& progressMu) {
  std::unordered_map<std::int64_t, std::vector<std::size_t>> bySize;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!hits[i].IsDir && hits[i].Size > 0) bySize[hits[i].Size].push_back(i);
  }

  std::vector<Group> groups;
  std::int64_t taken = 0;
  // The last file taken is counted too once the finder is done with it.
  const auto countAllTaken = [&] {
    if (taken == 0) return;
    std::lock_guard<std::mutex> lock(progressMu);
    progress.Scanned = taken;
  };
  for (const auto& [size, members] : bySize) {
    if (members.size() < 2) continue;
    // Digests only need comparing within one size.
    std::map<std::string, std::vector<std::size_t>> byDigest;
    for (const std::size_t i : members) {
      if (search.cancelled()) {
        countAllTaken();
        return {};
      }
      const std::string path = cleanPath(resultPath(hits[i]));
      {
        std::lock_guard<std::mutex> lock(progressMu);
        progress.Phase = "hash";
        progress.Dir = path;
        progress.Scanned = taken;
      }
      if (std::optional<std::string> digest = hashFile(path)) byDigest[*digest].push_back(i);
      ++taken;
    }
    for (auto& [digest, same] : byDigest) {
      if (same.size() >= 2) groups.push_back({size, std::move(same)});
    }
  }
  countAllTaken();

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
