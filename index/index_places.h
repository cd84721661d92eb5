// Which places the quick index covers: read from a request, kept in
// "index-places.json" in the configuration folder across runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The places as the user chose them: folders, and perhaps the whole
// computer, which is kept as that choice and stands for whatever the
// computer holds at each start (see platform/whole_computer.h).
struct IndexPlaces {
  std::vector<std::string> roots;  // cleaned, each folder once
  bool wholeComputer = false;
  bool content = false;  // the text inside their files is indexed too (index/content_indexer.h)
};

struct PlacesOrError : IndexPlaces {
  std::string error;  // empty when the places are good
};

// Why the folder (absolute, cleaned) cannot be a place, or empty when it
// can: it must exist, and hold files, which a system interface such as
// Linux's /proc never does (the walk never enters one either).
std::string placeRefusal(const std::string& root);

// Reads {"roots":[…]} or {"wholeComputer":true(,"roots":[…])}: every root
// must be a text that is absolute, holds no NUL and names a folder that
// placeRefusal accepts; "wholeComputer", when given, must be true or
// false. The roots come back cleaned, each once (on Windows ignoring
// case), in their first order.
PlacesOrError parsePlaces(std::string_view json);

// What a request asks to change: the places (as parsePlaces reads them,
// when it names "roots" or "wholeComputer"), whether text inside files is
// indexed ("content": true or false), or both; `error` says why a body asks
// for neither or cannot be read, and then nothing is to change.
struct IndexChange {
  std::optional<PlacesOrError> places;
  std::optional<bool> content;
  std::string error;
};
IndexChange parseIndexChange(std::string_view json);

// Leaves out the roots that can never be places (system interfaces), with
// each one's reason in `error`; the rest are kept as they are, a missing
// folder too (it may come back).
PlacesOrError withoutInterfaces(std::vector<std::string> roots);

// The folders to index for these places, with `computer` standing for the
// whole computer: its folders first, then the chosen ones that are not
// among them.
std::vector<std::string> expandPlaces(const IndexPlaces& places, const std::vector<std::string>& computer);

// "index-places.json" in the configuration folder; empty when that may not
// be used (see configPath).
std::string placesPath();

// The places kept in the file; nullopt when there is no readable file of
// the user's own (the index then covers its first places: see
// startingPlaces). A file written before the whole computer could be
// chosen holds roots alone; one written before text inside files could be
// indexed has it off.
std::optional<IndexPlaces> loadPlaces(const std::string& path);

// Replaces the file's content (owner-only, never half-written) with
// {"roots":[…]}, "wholeComputer":true when it is chosen and "content":true
// when text inside files is indexed. False when it could not be written.
bool savePlaces(const std::string& path, const IndexPlaces& places);
