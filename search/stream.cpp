#include "search/stream.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/cancel.h"
#include "core/reply.h"
#include "search/duplicates.h"
#include "search/last_results.h"
#include "search/query.h"
#include "search/records.h"
#include "search/walk.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::int64_t kLimit = 300000;
constexpr std::int64_t kDuplicatesLimit = 2000000;
constexpr size_t kQueueCapacity = 2048;
constexpr auto kTick = 150ms;
constexpr size_t kBatch = 500;
// The first batch fills a tall window's table and goes as soon as it has:
// a key's first rows waited for a whole batch, some 70 KB found, sent and
// parsed before anything could be drawn.
constexpr size_t kFirstBatch = 100;
constexpr size_t kGroupedBatch = 1000;
// Folders that could not be read are all counted; the page is given this
// many of them with their reasons.
constexpr size_t kUnreadableKept = 100;

std::mutex searchMu;  // guards cancelSearch and latestOrder; never held while waiting
std::optional<Cancellation> cancelSearch;
// The highest "order" a search was sent with: a page's requests can arrive
// out of the order it sent them (each opens its connection), and a search
// the page sent before another must not stop the later one.
std::uint64_t latestOrder = 0;
constexpr char kSuperseded[] = "a search sent later replaced this one";

// True when a search sent with `order` (0: none given) comes after one that
// the page sent later. Called with searchMu held.
bool superseded(std::uint64_t order) { return order != 0 && order < latestOrder; }

void sendProgress(EventStream& stream, const Progress& p) {
  std::string json;
  appendProgressJson(json, p);
  stream.sendEncoded("p", json);
}

Progress snapshot(const Progress& progress, std::mutex& progressMu) {
  std::lock_guard lock(progressMu);
  return progress;
}

// The folders a search could not read, told by its walkers.
class UnreadableFolders {
 public:
  void add(const std::string& folder, const std::string& reason) {
    std::lock_guard lock(mu_);
    ++count_;
    if (kept_.size() < kUnreadableKept) kept_.push_back({{"path", folder}, {"reason", reason}});
  }

  // "unreadable" and the folders kept, into the "done" event; nothing when
  // every folder was read.
  void addTo(nlohmann::json& done) const {
    std::lock_guard lock(mu_);
    if (count_ == 0) return;
    done["unreadable"] = count_;
    done["unreadableFolders"] = kept_;
  }

 private:
  mutable std::mutex mu_;  // guards the two fields below
  std::int64_t count_ = 0;
  nlohmann::json kept_ = nlohmann::json::array();
};

// One search, from registration to "done", on the request's thread.
// How the hits of "r" events are written: Result objects, packed lists, or
// packed lists that send each line once.
enum class HitForm { objects, packed, packedSharedLines };

class SearchRun {
 public:
  SearchRun(EventStream& stream, Criteria criteria, HitForm form, std::optional<IndexedFolders> indexed,
            Clock::time_point start, std::uint64_t order)
      : stream_(stream),
        c_(std::move(criteria)),
        form_(form),
        indexed_(std::move(indexed)),
        start_(start),
        order_(order) {}

  void run() {
    {
      std::lock_guard lock(searchMu);
      if (superseded(order_)) {
        stream_.send("e", nlohmann::json{{"error", kSuperseded}});
        return;
      }
      latestOrder = std::max(latestOrder, order_);
      if (cancelSearch) cancelSearch->cancel();
      cancelSearch = search_;
      number_ = beginLastResults(&previous_);
    }
    nextTick_ = Clock::now() + kTick;

    ResultQueue queue(kQueueCapacity);
    // Room for every hit up to the limit, made once: grown by doubling, the
    // list copied each of its hits again at every step and touched fresh
    // memory twice over, which cost a listing of every file a sixth of its
    // time. Room never written takes no memory.
    all_.reserve(kLimit);
    WalkOutcome outcome;
    std::thread walkTask([&] {
      outcome = Search({.criteria = c_,
                        .cancel = search_,
                        .limit = c_.Duplicates ? kDuplicatesLimit : kLimit,
                        .queue = queue,
                        .progress = progress_,
                        .progressMu = progressMu_,
                        .source = indexed_ ? *indexed_->folders : diskFolders(),
                        .unreadable = [this](const std::string& folder, const std::string& reason) {
                          unreadable_.add(folder, reason);
                        },
                        .content = indexed_ ? indexed_->content.get() : nullptr});
    });
    drain(queue);
    walkTask.join();
    flushBatch();

    if (outcome.error) {
      nlohmann::json e{{"error", *outcome.error}};
      if (outcome.errorAt) e["at"] = *outcome.errorAt;
      stream_.send("e", e);
      search_.cancel();
      return;
    }
    // Hits of a duplicates search mean nothing to export until they are
    // grouped; a finder stopped midway leaves an empty list itself.
    const bool grouped = c_.Duplicates && !search_.cancelled();
    if (grouped) groupDuplicates();

    const bool stopped = !request_.cancelled() && search_.cancelled() && !outcome.limitReached;
    const std::int64_t scanned = snapshot(progress_, progressMu_).Scanned;
    const size_t count = all_.size();
    // The kept list is held until the next search: room it will never use
    // is given back.
    if (count < all_.capacity() / 2) all_.shrink_to_fit();
    keepLastResults(number_, !c_.Duplicates || grouped ? std::move(all_) : std::vector<Result>());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    nlohmann::json done{{"count", count},
                        {"limit", outcome.limitReached},
                        {"ms", ms},
                        {"scanned", scanned},
                        {"stopped", stopped}};
    if (indexed_) {
      done["indexed"] = true;
      if (indexed_->catchingUp) done["catchingUp"] = true;
      if (outcome.contentNarrowed) done["contentIndexed"] = true;
    }
    unreadable_.addTo(done);
    stream_.send("done", done);
    search_.cancel();
  }

 private:
  // Takes hits from the walk until it closes the queue, sending a batch as
  // soon as it is full and progress at every tick.
  void drain(ResultQueue& queue) {
    for (;;) {
      const size_t batch = pending_ == 0 ? kFirstBatch : kBatch;
      const size_t room = c_.Duplicates ? kQueueCapacity : batch - (all_.size() - pending_);
      const auto status = queue.popSome(all_, room, nextTick_, c_.Duplicates ? kQueueCapacity / 2 : room);
      if (status == ResultQueue::PopStatus::closed) return;
      if (all_.size() - pending_ >= batch) flushBatch();
      if (Clock::now() >= nextTick_) walkTick();
    }
  }

  // Sends all_[begin, end) as one "r" event.
  void sendHits(size_t begin, size_t end) {
    stream_.sendWith("r", [&](std::string& out) {
      switch (form_) {
        case HitForm::objects: appendResultListJson(out, all_, begin, end); break;
        case HitForm::packed: appendPackedResultListJson(out, all_, begin, end); break;
        case HitForm::packedSharedLines: appendPackedResultListJson(out, all_, begin, end, sentLines_); break;
      }
    });
  }

  // A duplicates search shows no hits while it walks.
  void flushBatch() {
    if (c_.Duplicates || pending_ == all_.size()) return;
    sendHits(pending_, all_.size());
    pending_ = all_.size();
    dropPrevious();
  }

  // Once the first rows are out, or at the first tick of a search that has
  // none to show yet, while the walk goes on.
  void dropPrevious() { std::vector<Result>().swap(previous_); }

  void walkTick() {
    flushBatch();
    dropPrevious();
    Progress p = snapshot(progress_, progressMu_);
    if (p.Phase.empty()) p.Phase = "scan";
    p.Found = static_cast<std::int64_t>(all_.size());
    sendProgress(stream_, p);
    endTick();
  }

  // Every tick also looks whether the page is still there.
  void endTick() {
    if (stream_.clientGone()) request_.cancel();
    nextTick_ += kTick;
    if (nextTick_ < Clock::now()) nextTick_ = Clock::now() + kTick;
  }

  void groupDuplicates() {
    std::mutex doneMu;
    std::condition_variable doneCond;
    bool finished = false;
    std::vector<Result> grouped;
    std::thread finder([&] {
      std::vector<Result> result = FindDuplicates(search_, all_, progress_, progressMu_);
      std::lock_guard lock(doneMu);
      grouped = std::move(result);
      finished = true;
      doneCond.notify_one();
    });
    {
      std::unique_lock lock(doneMu);
      while (!doneCond.wait_until(lock, nextTick_, [&] { return finished; })) {
        lock.unlock();
        sendProgress(stream_, snapshot(progress_, progressMu_));
        endTick();
        lock.lock();
      }
    }
    finder.join();
    all_ = std::move(grouped);
    for (size_t begin = 0; begin < all_.size(); begin += kGroupedBatch)
      sendHits(begin, std::min(all_.size(), begin + kGroupedBatch));
  }

  EventStream& stream_;
  const Criteria c_;
  const HitForm form_;
  SentLines sentLines_;  // the lines sent, with HitForm::packedSharedLines
  const std::optional<IndexedFolders> indexed_;  // the index's folders, else the disk's
  const Cancellation request_;  // cancelled when the page goes away
  const Cancellation search_ = request_.child();
  Progress progress_;
  std::mutex progressMu_;  // guards progress_
  UnreadableFolders unreadable_;
  std::vector<Result> all_;
  size_t pending_ = 0;        // all_[pending_, end) is the batch not yet sent
  std::uint64_t number_ = 0;  // this search's turn at the last results
  // The search before's hits, freed by dropPrevious.
  std::vector<Result> previous_;
  const Clock::time_point start_;
  const std::uint64_t order_;  // the page's "order" of this search, 0 for none
  Clock::time_point nextTick_;
};

bool isFlag(const std::string& value) { return value == "" || value == "0" || value == "1"; }

// The "packed" parameter: absent, 0 or 1 as a flag, 2 for lines sent once.
std::optional<HitForm> readHitForm(const std::string& value) {
  if (value == "2") return HitForm::packedSharedLines;
  if (!isFlag(value)) return std::nullopt;
  return value == "1" ? HitForm::packed : HitForm::objects;
}

// Whether the index alone answers the whole search at the speed of its
// names: a text inside files or a comparison of contents reads every file
// from the disk, however the folders are listed.
// The "order" parameter: absent or empty is 0 (none); else digits only.
std::optional<std::uint64_t> readOrder(std::string_view text) {
  std::uint64_t order = 0;
  if (text.empty()) return order;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), order);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return order;
}

bool indexAnswersWhole(const Criteria& c, const std::optional<IndexedFolders>& indexed) {
  return indexed && c.Content.empty() && !queryReadsContent(c.Query) && !c.Duplicates;
}

}  // namespace

void handleSearch(const FolderPicker& picker, const httplib::Request& req, httplib::Response& res) {
  const Clock::time_point start = Clock::now();
  std::optional<Criteria> criteria = decodeCriteria(req.get_param_value("q"));
  const std::optional<HitForm> form = readHitForm(req.get_param_value("packed"));
  const std::string indexOnly = req.get_param_value("indexonly");
  const std::optional<std::uint64_t> order = readOrder(req.get_param_value("order"));
  if (!criteria || !form || !isFlag(indexOnly) || !order) {
    replyText(res, 400, "bad query");
    return;
  }
  if (criteria->Duplicates) criteria->Folders = false;
  std::optional<IndexedFolders> indexed = picker ? picker(normaliseRoots(criteria->Roots)) : std::nullopt;
  // Refused before it becomes the current search, so that the search
  // already running goes on.
  if (indexOnly == "1" && !indexAnswersWhole(*criteria, indexed)) {
    replyText(res, 409, "the quick index cannot answer this search");
    return;
  }
  {
    std::lock_guard lock(searchMu);
    if (superseded(*order)) {
      replyText(res, 409, kSuperseded);
      return;
    }
  }
  startEventStream(res, [c = std::move(*criteria), form = *form, indexed = std::move(indexed), start,
                         order = *order](EventStream& stream) {
    SearchRun(stream, c, form, indexed, start, order).run();
  });
}

void handleStop(const httplib::Request&, httplib::Response& res) {
  {
    std::lock_guard lock(searchMu);
    if (cancelSearch) cancelSearch->cancel();
  }
  writeJSON(res, {{"ok", true}});
}
