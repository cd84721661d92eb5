// Which places the quick index covers: read from a request, kept in
// "index-places.json" in the configuration folder across runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlacesOrError {
  std::vector<std::string> roots;  // cleaned, each folder once
  std::string error;               // empty when the roots are good
};

// Reads {"roots":[…]}: every root must be a text that is absolute, holds
// no NUL and names an existing folder. The roots come back cleaned, each
// once (on Windows ignoring case), in their first order.
PlacesOrError parsePlaces(std::string_view json);

// "index-places.json" in configDir().
std::string placesPath();

// The places kept in the file; nullopt when there is no readable file
// (the index then covers the home folder).
std::optional<std::vector<std::string>> loadPlaces(const std::string& path);

// Replaces the file's content (owner-only, never half-written). False when
// it could not be written.
bool savePlaces(const std::string& path, const std::vector<std::string>& roots);
