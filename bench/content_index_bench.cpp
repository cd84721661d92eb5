// The content index's store on a real tree: every regular file below a
// folder (up to 200 MiB, as a content search reads it) read 256 KiB at a
// time and its grams collected on eight threads, put into a store, saved;
// then one search's candidates and a ruledOut for every file, for a rare
// and a common word. Prints throughput, sizes and the store's memory.
//
// usage: content_index_bench FOLDER [STORE-FILE]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "index/content_store.h"
#include "platform/file_reader.h"
#include "search/content.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The size and time noted in the listing serve as a file's version: the same pair goes to the
// store's put and later to ruledOut.
struct File {
  std::string path;
  std::int64_t size;
  std::int64_t modifiedMs;
};

// Highest residentBytes seen at the moments of sampling; a peak between two samples goes
// unnoticed. Workers update it under the sampling mutex, the main thread only once they have been
// joined.
std::int64_t peakResident = 0;

void sample(const ContentStore& store) {
  peakResident = std::max(peakResident, store.stats().residentBytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: content_index_bench FOLDER [STORE-FILE]\n");
    return 2;
  }
  const std::string storePath = argc > 2 ? argv[2] : "/tmp/content-index-bench.bin";
  // An earlier run's store would otherwise be there when this one opens; a path that does not
  // exist is no error here.
  std::filesystem::remove(storePath);
  std::vector<File> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(argv[1])) {
    // is_regular_file follows links, so a link to a file passes the first test and needs the
    // second to be left out.
    if (!e.is_regular_file() || e.is_symlink()) continue;
    const auto size = static_cast<std::int64_t>(e.file_size());
    if (size > kMaxContentSearchSize) continue;
    // The time is 0 for every file, which is enough here because put and ruledOut are given the
    // same 0.
    files.push_back({e.path().string(), size, 0});
  }
  std::printf("%zu files\n", files.size());
  constexpr int kThreads = 8;
  ContentStore store(storePath);
  // Hands out indexes into files, which no longer changes once the threads run and so is read
  // without a lock.
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> bytes{0}, grams{0};
  std::atomic<double> collectSeconds{0}, putSeconds{0};
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  std::mutex sampling;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      GramCollector c;
      std::vector<char> buffer(256 * 1024);
      double collect = 0, put = 0;
      // Each index goes to one thread only; a thread ends when it draws one past the list. With 3
      // files, the draws 0, 1 and 2 are work and every later draw ends its thread.
      for (std::size_t i; (i = next++) < files.size();) {
        const File& f = files[i];
        std::optional<FileReader> reader = FileReader::open(f.path);
        if (!reader) continue;
        // The file is already open here, so collecting time covers reading and gram gathering but
        // not the opening.
        const auto t0 = Clock::now();
        c.clear();
        for (std::int64_t n; (n = reader->read(buffer.data(), buffer.size())) > 0;)
          c.addBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        c.endBytes();
        // Fetched before t1, so that any work grams() does counts as collecting; the reference is
        // used up before the next clear.
        const std::vector<Gram>& g = c.grams();
        const auto t1 = Clock::now();
        store.put(f.path, ContentKind::bytes, {f.size, f.modifiedMs}, g, c.textBytes());
        collect += std::chrono::duration<double>(t1 - t0).count();
        put += seconds(t1);
        bytes += c.textBytes();
        grams += static_cast<std::int64_t>(g.size());
        // Samples at indexes 0, 2000, 4000 and so on, skipping those whose file could not be
        // opened.
        if (i % 2000 == 0) {
          std::lock_guard<std::mutex> lock(sampling);
          sample(store);
        }
      }
      collectSeconds = collectSeconds + collect;
      putSeconds = putSeconds + put;
    });
  }
  for (std::thread& t : threads) t.join();
  const double built = seconds(started);
  const auto saveStart = Clock::now();
  const bool saved = store.save();
  const double save = seconds(saveStart);
  sample(store);
  const ContentStore::Stats stats = store.stats();
  std::printf("read+collect+put on %d threads: %.2f s (%.0f MB/s), collecting %.0f MB/s per thread, "
              "put %.2f s of all threads\n",
              kThreads, built, static_cast<double>(bytes) / 1e6 / built,
              static_cast<double>(bytes) / 1e6 / collectSeconds.load(), putSeconds.load());
  std::printf("save: %.2f s (%s); grams put %lld\n", save, saved ? "ok" : "FAILED", static_cast<long long>(grams));
  // 400 MB of text and 20 MB on disk print as 0.050; the floor of 1 avoids dividing by zero when
  // no text was stored.
  std::printf("files %lld, text %.1f MB, on disk %.1f MB (%.3f of the text), peak resident %.1f MB\n",
              static_cast<long long>(stats.files), static_cast<double>(stats.textBytes) / 1e6,
              static_cast<double>(stats.diskBytes) / 1e6,
              static_cast<double>(stats.diskBytes) / static_cast<double>(std::max<std::int64_t>(stats.textBytes, 1)),
              static_cast<double>(peakResident) / 1e6);
  const auto openStart = Clock::now();
  // A second store on the same path, so that the searches below are answered from what was saved.
  ContentStore reopened(storePath);
  std::printf("open (checks the whole file): %.3f s\n", seconds(openStart));
  for (const char* needle : {"quuxfrobnicate", "budget", "the"}) {
    const auto q0 = Clock::now();
    const auto lookup = reopened.lookup();
    const auto candidates = lookup->candidates(needle, false);
    const double cand = seconds(q0);
    std::size_t read = 0;
    for (const File& f : files)
      if (!candidates->ruledOut(f.path, f.size, f.modifiedMs, ContentKind::bytes)) ++read;
    // Both times start at q0, so the second figure includes the first.
    std::printf("%-16s candidates %.2f ms, with ruledOut for every file %.2f ms: %zu of %zu to read\n", needle,
                cand * 1e3, seconds(q0) * 1e3, read, files.size());
  }
  return 0;
}
