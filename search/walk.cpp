#include "search/walk.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/thread_priority.h"
#include "platform/unicode.h"
#include "search/content.h"
#include "search/document_content.h"
#include "search/matcher.h"
#include "search/split_read.h"
#include "search/walked_entry.h"
#include "search/work_stack.h"

namespace {

constexpr int kWalkers = 8;
// Hits of one folder go to the queue together, at most this many at once:
// one hand-off per hit woke the streaming thread for every file.
constexpr size_t kHandOff = 256;
// The walk's progress (the folder it is in, what it counted) is written at
// most this often; the page shows it a few times a second.
constexpr std::int64_t kProgressEveryUs = 2000;

// System folders that hold nothing a user looks for, entered only when
// hidden entries are asked for. Compared with the lower-cased name.
constexpr std::array<std::string_view, 7> kSkipFolders = {
    "$recycle.bin", "system volume information", "$windows.~bt", "$windows.~ws",
    "windowsapps",  "config.msi",                "recovery",
};

bool isSkipFolder(std::string_view name) {
  const std::string lower = toLower(name);
  for (std::string_view skip : kSkipFolders)
    if (lower == skip) return true;
  return false;
}

// A large file read in pieces (see SplitRead), with the hit it makes
// when it holds the needle.
struct SplitFile {
  std::shared_ptr<SplitRead> read;
  Result hit;
};

// A folder waiting to be walked, with the open folder it was found in
// while that is held for it; or, with `document`, a document found in a
// folder whose text is still to be searched: reading a document's text
// costs far more than testing a file (seconds for a long PDF), so the
// documents of one folder go to whichever walkers are free, not one after
// the other to the walker of their folder. Or, with `split`, one piece of
// a large file's read, for the same reason.
struct QueuedFolder {
  std::string path;
  std::shared_ptr<const DirHandle> parent;
  std::optional<Result> document;  // the hit it makes when its text matches
  std::shared_ptr<SplitFile> split;
  std::size_t piece = 0;
};

// Folders held open for their queued sub-folders: a wide or deep tree
// must not take the process's share of descriptors.
constexpr size_t kHeldParents = 256;

// The sub-folders of one folder share its handle, which only they hold by
// the time they are handed over; beyond the budget they are opened by
// path instead.
void keepParentsWithinBudget(std::vector<QueuedFolder>& found) {
  if (heldFolderHandles() <= kHeldParents) return;
  for (QueuedFolder& folder : found) folder.parent.reset();
}

// Writes the entry's full path over `path`, whose buffer is reused from
// entry to entry instead of allocated for each.
const std::string& setChildPath(std::string& path, const std::string& folder, std::string_view name) {
  path = folder;
  if (path.empty() || path.back() != pathSeparator()) path += pathSeparator();
  path += name;
  return path;
}

Result toResult(const std::string& folder, std::string_view name, const FileInfo& info) {
  Result r;
  r.Name = name;
  r.Dir = folder;
  r.IsDir = info.isDir;
  r.Size = info.isDir ? 0 : info.size;
  r.Modified = info.modifiedMs;
  r.Created = info.createdMs;
  return r;
}

}  // namespace

std::vector<std::string> normaliseRoots(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  std::vector<std::string> keys;
  for (const std::string& raw : roots) {
    const std::string_view trimmed = trimWhiteSpace(raw);
    if (trimmed.empty()) continue;
    std::string root = cleanPath(trimmed);
    if (isBareDrive(root)) root += '\\';
    // Windows names ignore case; elsewhere two spellings are two folders.
    std::string key = kNativePathStyle == PathStyle::windows ? toLower(root) : root;
    bool seen = false;
    for (const std::string& k : keys) seen = seen || k == key;
    if (seen) continue;
    keys.push_back(std::move(key));
    out.push_back(std::move(root));
  }
  return out;
}

namespace {

class Walk {
 public:
  // `signal`, a child of the request's cancellation, stands for it.
  Walk(const Matcher& matcher, const SearchRequest& request, const ContentCandidates* candidates,
       const Cancellation& signal)
      : source_(request.source),
        candidates_(candidates),
        matcher_(matcher),
        fileInfoOptional_(request.detail == HitDetail::pathOnly && !matcher.testsFileInfo()),
        c_(request.criteria),
        signal_(signal),
        stop_(signal.child()),
        limit_(request.limit),
        queue_(request.queue),
        progress_(request.progress),
        progressMu_(request.progressMu),
        unreadable_(request.unreadable) {}

  void run(const std::vector<std::string>& roots) {
    std::vector<QueuedFolder> first;
    for (const std::string& root : roots) first.push_back({root, nullptr, std::nullopt, nullptr, 0});
    WorkStack<QueuedFolder> folders(std::move(first), &stop_);
    folders_ = &folders;
    onThreads(kWalkers, [&] { walker(folders); });
    std::lock_guard lock(progressMu_);
    progress_.Dir.clear();
    progress_.Scanned = scanned_.load();
    progress_.Found = found_.load();
  }

  bool limitReached() const { return limitReached_.load(); }

 private:
  void walker(WorkStack<QueuedFolder>& folders) {
    yieldProcessorsToPage();
    ContentScratch scratch;
    std::vector<Result> batch;  // handed off empty, its room kept for the next folder
    batch.reserve(kHandOff);
    folders.workThrough([&](QueuedFolder& folder, std::vector<QueuedFolder>& found) {
      if (folder.document) {
        searchDocument(folder, batch, scratch);
        return;
      }
      if (folder.split) {
        searchPiece(*folder.split, folder.piece, batch, scratch);
        return;
      }
      processDir(folder, found, batch, scratch);
      folder.parent.reset();  // a folder walked holds its parent open no longer
      keepParentsWithinBudget(found);
    });
  }

  // Progress is for showing: a walker that finds it being written or read,
  // or written a moment ago, leaves it to a later folder. Eight walkers
  // taking its lock for each of 41,000 small folders from the quick index
  // spent a sixth of their time passing it between them.
  void setDir(const std::string& folder) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (now - progressShownUs_.load(std::memory_order_relaxed) < kProgressEveryUs) return;
    std::unique_lock lock(progressMu_, std::try_to_lock);
    if (!lock) return;
    progressShownUs_.store(now, std::memory_order_relaxed);
    progress_.Dir = folder;
    progress_.Scanned = scanned_.load();
    progress_.Found = found_.load();
  }

  // A file's bytes, opened relative to its folder. A match sets `line` to
  // the line that holds it, unless the search asks for no lines.
  bool contentMatches(const FolderEntries& listing, size_t index, const std::string& path, std::int64_t size,
                      ContentScratch& scratch, std::string& line) const {
    if (size > kMaxContentSearchSize) return false;
    std::optional<FileReader> file = listing.openFile(index, path);
    return file &&
           readerContains(*file, matcher_.content(), size, stop_, scratch, matcher_.ignoresAccents(),
                                   c_.FirstLine ? &line : nullptr);
  }

  bool ruledOut(const std::string& path, const FileInfo& info, ContentKind kind) const {
    return candidates_ && candidates_->ruledOut(path, info.size, info.modifiedMs, kind);
  }

  // A content search hands each hit over at once: its files take long
  // enough to read that a hit held back would show late.
  void emit(std::vector<Result>& batch, Result&& hit) {
    if (found_.fetch_add(1) + 1 > limit_) {
      limitReached_.store(true);
      stop_.cancel();
      return;
    }
    batch.push_back(std::move(hit));
    if (batch.size() >= kHandOff || !matcher_.content().empty()) queue_.pushAll(batch, signal_);
  }

  void searchDocument(QueuedFolder& queued, std::vector<Result>& batch, ContentScratch& scratch) {
    if (stop_.cancelled() || !documentContains(queued.path, matcher_.content(), stop_, scratch,
                                               matcher_.ignoresAccents(),
                                               c_.FirstLine ? &queued.document->Line : nullptr))
      return;
    emit(batch, std::move(*queued.document));
  }

  void searchPiece(SplitFile& file, std::size_t piece, std::vector<Result>& batch, ContentScratch& scratch) {
    if (!file.read->search(piece, scratch) || stop_.cancelled()) return;
    std::optional<std::string> line = file.read->answer();
    if (!line) return;
    file.hit.Line = std::move(*line);
    emit(batch, std::move(file.hit));
  }

  // A large file goes to the walkers in pieces; true when it did.
  bool splitRead(const std::string& path, const std::string& folder, std::string_view name, const FileInfo& info) {
    std::shared_ptr<SplitRead> read = SplitRead::plan(path, info.size, matcher_.content(), matcher_.ignoresAccents(),
                                                      c_.FirstLine, kWalkers, stop_);
    if (!read) return false;
    const auto file = std::make_shared<SplitFile>(SplitFile{read, toResult(folder, name, info)});
    std::vector<QueuedFolder> pieces;
    for (std::size_t piece = 0; piece < read->pieces(); ++piece)
      pieces.push_back({path, nullptr, std::nullopt, file, piece});
    folders_->share(pieces);
    return true;
  }

  // Walks one folder; its sub-folders to walk are added to `found`.
  void processDir(const QueuedFolder& queued, std::vector<QueuedFolder>& found, std::vector<Result>& batch,
                  ContentScratch& scratch) {
    if (stop_.cancelled()) return;
    const std::string& folder = queued.path;
    setDir(folder);
    std::string whyNot;
    const std::unique_ptr<FolderEntries> listing =
        queued.parent ? source_.openBelow(folder, *queued.parent, &whyNot) : source_.open(folder, &whyNot);
    if (!listing) {
      if (!whyNot.empty() && unreadable_) unreadable_(folder, whyNot);
      return;
    }

    // Counted per folder and added once: one shared counter bumped per
    // entry by eight threads would cost more than the entry's own tests.
    std::int64_t examined = 0;
    std::string path;  // each entry's full path in turn, in one buffer
    for (size_t i = 0; i < listing->size() && !stop_.cancelled(); ++i) {
      ++examined;
      examineEntry(folder, *listing, i, path, batch, found, scratch);
    }
    if (!batch.empty()) queue_.pushAll(batch, signal_);
    scanned_.fetch_add(examined);
  }

  void examineEntry(const std::string& folder, const FolderEntries& listing, size_t index,
                    std::string& pathBuffer, std::vector<Result>& batch, std::vector<QueuedFolder>& found,
                    ContentScratch& scratch) {
    const std::string_view name = listing.name(index);
    const EntryKind kind = listing.kind(index);
    FileInfo info;
    bool haveInfo = walkNeedsInfo(kind) && listing.info(index, info);
    const auto needInfo = [&] { return haveInfo || (haveInfo = listing.info(index, info)); };
    const WalkedAs as = walkedAs(kind, haveInfo ? &info : nullptr);
    if (as == WalkedAs::unreadable) return;
    if (!c_.Hidden && (name.starts_with('.') || (haveInfo && info.hiddenAttr))) return;

    const std::string& path = setChildPath(pathBuffer, folder, name);
    if (matcher_.excluded(path)) return;
    if (as == WalkedAs::link) return;

    if (as == WalkedAs::folder) {
      if (!c_.Hidden && isSkipFolder(name)) return;
      if (matcher_.reportsFolders() && matcher_.matchName(name) && needInfo() &&
          matcher_.matchTypeSizeDate(name, info) && matcher_.matchQuery(name, path, info))
        emit(batch, toResult(folder, name, info));
      if (c_.Subfolders) found.push_back({path, listing.handle(), std::nullopt, nullptr, 0});
      return;
    }

    // The name is tested before the information is read: on most entries
    // it fails, and then no system call is spent on them. A file the
    // listing names as one needs none when only its path is asked for.
    const bool infoOptional = fileInfoOptional_ && kind == EntryKind::file;
    if (!matcher_.matchName(name) || !(infoOptional || needInfo()) || !matcher_.matchTypeSizeDate(name, info) ||
        !matcher_.matchQuery(name, path, info))
      return;
    if (!matcher_.content().empty()) {
      // With "docs" an office document or a PDF is searched by its text,
      // by the next free walker.
      if (matcher_.docs() && isTextDocument(path)) {
        if (!ruledOut(path, info, ContentKind::text)) found.push_back({path, nullptr, toResult(folder, name, info), nullptr, 0});
        return;
      }
      if (ruledOut(path, info, ContentKind::bytes) || splitRead(path, folder, name, info)) return;
      std::string line;
      if (!contentMatches(listing, index, path, info.size, scratch, line)) return;
      Result hit = toResult(folder, name, info);
      hit.Line = std::move(line);
      emit(batch, std::move(hit));
      return;
    }
    emit(batch, toResult(folder, name, info));
  }

  const FolderSource& source_;
  WorkStack<QueuedFolder>* folders_ = nullptr;  // while run() goes on
  const ContentCandidates* const candidates_;  // null: every file is read
  const Matcher& matcher_;
  const bool fileInfoOptional_;  // files need no information unless the criteria test it
  const Criteria& c_;
  const Cancellation& signal_;  // the search's: hand-offs wait on the queue until it fires
  // Ends the walk at the limit as well: hits taken before it must still
  // reach the queue, whose reader drains it to the end.
  const Cancellation stop_;
  const std::int64_t limit_;
  ResultQueue& queue_;
  Progress& progress_;
  std::mutex& progressMu_;
  const UnreadableFolderSink& unreadable_;
  std::atomic<std::int64_t> scanned_{0};
  std::atomic<std::int64_t> progressShownUs_{std::numeric_limits<std::int64_t>::min() / 2};
  std::atomic<std::int64_t> found_{0};
  std::atomic<bool> limitReached_{false};
};

// Closes the queue however Search ends.
struct CloseOnExit {
  ResultQueue& queue;
  ~CloseOnExit() { queue.close(); }
};

}  // namespace

WalkOutcome Search(const SearchRequest& request) {
  CloseOnExit closer{request.queue};
  MatcherOrError built = newMatcher(request.criteria);
  if (!built.matcher) return {false, std::move(built.error), built.errorAt};

  const Cancellation walkSignal = request.cancel.child();
  // Walkers waiting on a full queue must look at the signal again once it fires.
  ResultQueue& queue = request.queue;
  const Cancellation::Registration wake = walkSignal.onCancel([&queue] { queue.wakeAll(); });
  const Matcher& matcher = *built.matcher;
  // Taken once for the whole walk: the content index's answer for this
  // needle stays as it was at the start, whatever is indexed meanwhile.
  const std::unique_ptr<const ContentCandidates> candidates =
      request.content && !matcher.content().empty()
          ? request.content->candidates(matcher.content(), matcher.ignoresAccents())
          : nullptr;
  Walk walk(matcher, request, candidates.get(), walkSignal);
  walk.run(normaliseRoots(request.criteria.Roots));
  const bool limitReached = walk.limitReached();
  walkSignal.cancel();
  return {limitReached, std::nullopt, std::nullopt, candidates != nullptr};
}
