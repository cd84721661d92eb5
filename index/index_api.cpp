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

void writeStatus(QuickIndex& index, httplib::Response& res) {
  const IndexStatus s = index.status();
  writeJSON(res, {{"computer", wholeComputerPlaces()},
                  {"entries", s.entries},
                  {"pending", s.pending},
                  {"roots", s.roots},
                  {"state", s.state},
                  {"unreadable", s.unreadable},
                  {"updated", s.updatedMs},
                  {"wholeComputer", s.wholeComputer}});
}

}  // namespace

void handleIndex(QuickIndex& index, const httplib::Request& req, httplib::Response& res) {
  if (req.method == "POST") {
    std::lock_guard lock(placesMu);
    const PlacesOrError places = parsePlaces(req.body);
    if (!places.error.empty()) {
      replyText(res, 400, places.error);
      return;
    }
    if (!savePlaces(placesPath(), places)) {
      replyText(res, 500, "cannot keep the places in the configuration folder");
      return;
    }
    setIndexPlaces(index, places);
  }
  writeStatus(index, res);
}

void setIndexPlaces(QuickIndex& index, const IndexPlaces& places) {
  index.setPlaces(expandPlaces(places, wholeComputerPlaces()), places.wholeComputer);
}

namespace {

IndexPlaces askedPlaces() {
  if (const std::string test = getEnv("SK_TEST_INDEX"); !test.empty()) {
    if (test == "off" || !isAbsolutePath(test)) return {};
    return {{cleanPath(test)}};
  }
  if (std::optional<IndexPlaces> kept = loadPlaces(placesPath())) return *kept;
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
  return out;
}
