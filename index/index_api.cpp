#include "index/index_api.h"

#include <mutex>

#include "core/reply.h"
#include "index/index_places.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace {

// Taken from checking a new list to handing it to the index, so that the
// file and the index end with the same list.
std::mutex placesMu;

void writeStatus(QuickIndex& index, httplib::Response& res) {
  const IndexStatus s = index.status();
  writeJSON(res, {{"entries", s.entries},
                  {"pending", s.pending},
                  {"roots", s.roots},
                  {"state", s.state},
                  {"updated", s.updatedMs}});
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
    if (!savePlaces(placesPath(), places.roots)) {
      replyText(res, 500, "cannot keep the places in the configuration folder");
      return;
    }
    index.setPlaces(places.roots);
  }
  writeStatus(index, res);
}

namespace {

std::vector<std::string> askedPlaces() {
  if (const std::string test = getEnv("SK_TEST_INDEX"); !test.empty()) {
    if (test == "off" || !isAbsolutePath(test)) return {};
    return {cleanPath(test)};
  }
  if (std::optional<std::vector<std::string>> kept = loadPlaces(placesPath())) return *kept;
  const std::string home = homeDir();
  if (home.empty() || !isAbsolutePath(home)) return {};
  return {cleanPath(home)};
}

}  // namespace

PlacesOrError startingPlaces() { return withoutInterfaces(askedPlaces()); }
