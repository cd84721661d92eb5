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
// chosen holds roots alone.
std::optional<IndexPlaces> loadPlaces(const std::string& path);

// Replaces the file's content (owner-only, never half-written) with
// {"roots":[…]}, and "wholeComputer":true when it is chosen. False when it
// could not be written.
bool savePlaces(const std::string& path, const IndexPlaces& places);
