/*
 * Answers requests about the index and applies changes to what it covers. A POST is parsed, merged
 * with the last places set, written to the configuration folder and only then handed to the two
 * indexers; a request that is not turned down ends with the status as JSON. setIndexPlaces has to
 * run before the first POST, because a change of the content choice alone takes its roots from
 * what was set last.
 */
#include "index/index_api.h"

#include <mutex>

#include "core/reply.h"
#include "index/index_places.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/whole_computer.h"

namespace {

// Taken from checking a new list to handing it to the index, so that the
// file and the index end with the same list.
std::mutex placesMu;
IndexPlaces lastPlaces;  // as last set, guarded by placesMu: a change keeps what it does not name

void writeStatus(QuickIndex& index, const ContentIndexer& content, httplib::Response& res) {
  const IndexStatus s = index.status();
  const ContentIndexStatus c = content.status();
  writeJSON(res, {{"computer", wholeComputerPlaces()},
                  {"content",
                   {{"diskBytes", c.diskBytes},
                    {"files", c.files},
                    {"pending", c.pending},
                    {"residentBytes", c.residentBytes},
                    {"state", c.state},
                    {"textBytes", c.textBytes}}},
                  {"entries", s.entries},
                  {"pending", s.pending},
                  {"roots", s.roots},
                  {"state", s.state},
                  {"unreadable", s.unreadable},
                  {"updated", s.updatedMs},
                  {"wholeComputer", s.wholeComputer}});
}

// Holding placesMu.
void applyPlaces(QuickIndex& index, ContentIndexer& content, const IndexPlaces& places) {
  // Remembered before the whole computer is expanded, so that its folders never end up in the
  // saved list as roots chosen by name.
  lastPlaces = places;
  index.setPlaces(expandPlaces(places, wholeComputerPlaces()), places.wholeComputer);
  content.setEnabled(places.content);
}

}  // namespace

void handleIndex(QuickIndex& index, ContentIndexer& content, const httplib::Request& req,
                 httplib::Response& res) {
  if (req.method == "POST") {
    std::lock_guard lock(placesMu);
    const IndexChange change = parseIndexChange(req.body);
    if (!change.error.empty()) {
      replyText(res, 400, change.error);
      return;
    }
    // Starts from the last places: {"content":true} leaves the roots alone, while
    // {"wholeComputer":true} empties the roots but keeps the content choice.
    IndexPlaces places = lastPlaces;
    if (change.places) {
      places.roots = change.places->roots;
      places.wholeComputer = change.places->wholeComputer;
    }
    if (change.content) places.content = *change.content;
    // Saved before it is applied, so that after a failed write the indexers and lastPlaces still
    // hold the old places.
    if (!savePlaces(placesPath(), places)) {
      replyText(res, 500, "cannot keep the places in the configuration folder");
      return;
    }
    applyPlaces(index, content, places);
  }
  writeStatus(index, content, res);
}

// Applies without writing the file; only a POST saves.
void setIndexPlaces(QuickIndex& index, ContentIndexer& content, const IndexPlaces& places) {
  std::lock_guard lock(placesMu);
  applyPlaces(index, content, places);
}

namespace {

IndexPlaces askedPlaces() {
  const std::optional<IndexPlaces> kept = loadPlaces(placesPath());
  if (const std::string test = getEnv("SK_TEST_INDEX"); !test.empty()) {
    // It chooses the places alone: whether their text is indexed is kept.
    const bool content = kept && kept->content;
    if (test == "off" || !isAbsolutePath(test)) return {};
    return {{cleanPath(test)}, false, content};
  }
  // A kept list without folders counts as a choice too, so an index turned off stays off at the
  // next start.
  if (kept) return *kept;
  if (kIndexWholeComputerFirst) return {{}, true};
  const std::string home = homeDir();
  if (home.empty() || !isAbsolutePath(home)) return {};
  return {{cleanPath(home)}};
}

}  // namespace

PlacesOrError startingPlaces() {
  const IndexPlaces asked = askedPlaces();
  PlacesOrError out = withoutInterfaces(asked.roots);
  out.wholeComputer = asked.wholeComputer;
  out.content = asked.content;
  return out;
}
