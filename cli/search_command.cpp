#include "cli/search_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/search_options.h"
#include "cli/terminal_text.h"
#include "core/cancel.h"
#include "core/locations.h"
#include "index/index_channel.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/folder_check.h"
#include "platform/fs.h"
#include "platform/unicode.h"
#include "search/duplicates.h"
#include "search/records.h"
#include "search/result_queue.h"
#include "search/walk.h"

namespace {

constexpr size_t kQueueCapacity = 2048;
constexpr size_t kFlushBytes = 64 * 1024;
// Hits found while the walk goes on are shown at least this often.
constexpr auto kShowEvery = std::chrono::milliseconds(100);
constexpr int kInterrupted = 130;

// Says `message` on standard error after "seekwell: ". A message may name a
// folder, whose control characters a terminal would take as commands.
void sayError(std::string_view message) {
  std::string line = "seekwell: ";
  if (stderrIsTerminal()) appendTerminalText(line, message);
  else line += message;
  line += '\n';
  writeStderr(line);
}

// Collects the text to print and writes it in large pieces. After a failed
// write it only stops the search: a reader that has gone wants no more,
// and any other failure is said once the search has ended.
class Printer {
 public:
  Printer(const Cancellation& search, const SearchOptions& options)
      : search_(search),
        output_(options.output),
        end_(options.print0 ? '\0' : '\n'),
        onTerminal_(!options.print0 && stdoutIsTerminal()) {}

  void add(const Result& hit) {
    if (output_ == SearchOptions::Output::json) {
      appendResultJson(text_, hit);
    } else if (onTerminal_) {
      path_.clear();
      appendResultPath(path_, hit);
      appendTerminalText(text_, path_);
    } else {
      appendResultPath(text_, hit);
    }
    text_ += end_;
    if (text_.size() >= kFlushBytes) flush();
  }
  void add(std::string_view text) { text_ += text; }
  // An empty record: what sets groups apart.
  void addEnd() { text_ += end_; }

  void flush() {
    if (!text_.empty() && failure_.end == StreamWrite::End::written) {
      failure_ = writeStdout(text_);
      if (failure_.end != StreamWrite::End::written) search_.cancel();
    }
    text_.clear();
  }

  // The exit status `status` becomes once everything is written: 2 when
  // writing failed for another reason than a reader that has gone, said on
  // standard error.
  int finish(int status) {
    flush();
    if (failure_.end != StreamWrite::End::failed) return status;
    sayError("standard output: " + failure_.reason);
    return kWriteFailed;
  }

 private:
  static constexpr int kWriteFailed = 2;
  const Cancellation& search_;
  const SearchOptions::Output output_;
  const char end_;
  // The exact names are for pipes and files; a terminal is shown them
  // without their control characters.
  const bool onTerminal_;
  std::string text_;
  std::string path_;  // a hit's path before it is made fit for a terminal
  StreamWrite failure_;
};

void sortHits(std::vector<Result>& hits, SearchOptions::Sort sort) {
  if (sort == SearchOptions::Sort::none) return;
  struct Keyed {
    std::string key;
    std::string path;
    const Result* hit;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(hits.size());
  for (const Result& hit : hits)
    keyed.push_back({sort == SearchOptions::Sort::name ? toLower(hit.Name) : std::string(), resultPath(hit), &hit});
  // Largest and newest first; the path settles ties, so the order never
  // depends on which walker reached a file first.
  std::sort(keyed.begin(), keyed.end(), [sort](const Keyed& a, const Keyed& b) {
    if (sort == SearchOptions::Sort::size && a.hit->Size != b.hit->Size) return a.hit->Size > b.hit->Size;
    if (sort == SearchOptions::Sort::modified && a.hit->Modified != b.hit->Modified)
      return a.hit->Modified > b.hit->Modified;
    if (a.key != b.key) return a.key < b.key;
    return a.path < b.path;
  });
  std::vector<Result> sorted;
  sorted.reserve(hits.size());
  for (const Keyed& k : keyed) sorted.push_back(*k.hit);
  hits = std::move(sorted);
}

struct Interruption {
  Cancellation search;
  std::atomic<bool> happened{false};
};

}  // namespace

int runSearchCommand(const std::vector<std::string>& args) {
  std::string error;
  std::optional<SearchOptions> options = parseSearchOptions(args, currentFolder(), error);
  if (!options) {
    sayError(error);
    return 2;
  }
  if (options->help) {
    const Cancellation none;
    Printer printer(none, *options);
    printer.add(searchUsage());
    return printer.finish(0);
  }
  Criteria& criteria = options->criteria;
  // Only --json prints a content hit's line: paths and counts spare finding it.
  if (options->output != SearchOptions::Output::json) criteria.FirstLine = false;
  for (const std::string& root : criteria.Roots) {
    if (!isFolder(root)) {
      sayError("no such folder: " + root);
      return 2;
    }
  }

  // Never destroyed: the interrupt thread may still be using it while the
  // process ends.
  static Interruption& interruption = *new Interruption;
  onInterrupt([] {
    interruption.happened = true;
    interruption.search.cancel();
  });
  const Cancellation& search = interruption.search;

  // Hits are printed as they come unless they must first be sorted or grouped.
  const bool streaming = !criteria.Duplicates && options->sort == SearchOptions::Sort::none &&
                         options->output != SearchOptions::Output::count;
  Printer printer(search, *options);
  Progress progress;
  std::mutex progressMu;
  ResultQueue queue(kQueueCapacity);
  WalkOutcome outcome;
  // Paths alone need no file's size or times, which on Linux cost a system
  // call per file.
  const bool pathsOnly = options->output != SearchOptions::Output::json && !criteria.Duplicates &&
                         (options->sort == SearchOptions::Sort::none || options->sort == SearchOptions::Sort::name);
  // A running program that keeps a quick index of the roots answers as the
  // walk would, at once. A configuration folder that is there but may not
  // be used (another user's) is worth a word, as the index is then never
  // asked; one that cannot be made is not, since a search needs none.
  if (const ConfigFolder config = configFolder(); !config.ok() && pathExists(config.path))
    sayError(config.error + "; the quick index is not asked");
  const std::optional<IndexedFolders> indexed = savedIndexFor(normaliseRoots(criteria.Roots));
  const FolderSource& folders = indexed ? *indexed->folders : diskFolders();
  // Said one line at a time, whichever walker finds the folder.
  std::mutex errorsMu;
  UnreadableFolderSink sayUnreadable;
  if (options->showErrors)
    sayUnreadable = [&errorsMu](const std::string& folder, const std::string& reason) {
      std::lock_guard lock(errorsMu);
      sayError(folder + ": " + reason);
    };
  std::thread walk([&] {
    outcome = Search({.criteria = criteria,
                      .cancel = search,
                      .limit = std::numeric_limits<std::int64_t>::max(),
                      .queue = queue,
                      .progress = progress,
                      .progressMu = progressMu,
                      .source = folders,
                      .detail = pathsOnly ? HitDetail::pathOnly : HitDetail::full,
                      .unreadable = sayUnreadable});
  });
  // Printed hits are not kept: a listing of a whole drive would hold
  // every one of them for nothing.
  std::vector<Result> hits;
  std::int64_t printed = 0;
  auto shownAt = std::chrono::steady_clock::now();
  for (;;) {
    // Woken when half the queue is full or when the printed lines are due.
    const auto now = std::chrono::steady_clock::now();
    const auto due = streaming ? std::max(now, shownAt + kShowEvery) : now + kShowEvery;
    const auto status = queue.popSome(hits, kQueueCapacity, due, kQueueCapacity / 2);
    if (streaming) {
      for (const Result& hit : hits) printer.add(hit);
      printed += static_cast<std::int64_t>(hits.size());
      hits.clear();
      if (std::chrono::steady_clock::now() - shownAt >= kShowEvery) {
        printer.flush();
        shownAt = std::chrono::steady_clock::now();
      }
    }
    if (status == ResultQueue::PopStatus::closed) break;
  }
  walk.join();
  if (outcome.error) {
    sayError(outcome.errorAt ? *outcome.error + " (at character " + std::to_string(*outcome.errorAt + 1) + ")"
                             : *outcome.error);
    return 2;
  }
  if (criteria.Duplicates && !search.cancelled()) hits = FindDuplicates(search, hits, progress, progressMu);
  if (interruption.happened) return printer.finish(kInterrupted);

  const std::int64_t found = printed + static_cast<std::int64_t>(hits.size());
  if (options->output == SearchOptions::Output::count) {
    printer.add(std::to_string(found) + "\n");
  } else if (!streaming) {
    sortHits(hits, options->sort);
    std::int64_t group = 0;
    for (const Result& hit : hits) {
      // Groups of duplicates are set apart by an empty line.
      if (options->output == SearchOptions::Output::paths && group != 0 && hit.Group != group)
        printer.addEnd();
      group = hit.Group;
      printer.add(hit);
    }
  }
  return printer.finish(found == 0 ? 1 : 0);
}
