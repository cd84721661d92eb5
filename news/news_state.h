// What the program remembers about the news between checks and runs: the
// messages the user has read and the items already announced, kept in
// "news.json" in the configuration folder. Callers serialise their
// read-modify-write steps themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Each list holds message ids as decimal texts, oldest first; "toasted"
// also holds "v" + version for every version announced. nullopt is a list
// that has never had an entry.
struct newsState {
  std::optional<std::vector<std::string>> Read;
  std::optional<std::vector<std::string>> Toasted;
};

// The most entries a list keeps; older ones are dropped when written.
inline constexpr std::size_t kNewsListLimit = 300;

// "news.json" in the configuration folder; empty when that may not be used
// (see configPath).
std::string newsStatePath();

// The compact file form: {"read":…,"toasted":…} in that order, null for a
// list never filled, each list cut to its last kNewsListLimit entries, no
// final line break.
std::string encodeNewsState(const newsState& state);

// Reads the file form. Text that is not a JSON object gives two empty
// lists; a list that is missing, null or not a list of texts is empty.
newsState decodeNewsState(std::string_view text);

// The state in the file at `path`; empty lists when it cannot be read or
// is not the user's own.
newsState loadNewsState(const std::string& path);

// Replaces the file at `path` with the encoded state (owner-only on Linux,
// never left half-written). A failure is ignored: the next check may then
// announce the same items again.
void saveNewsState(const std::string& path, const newsState& state);

// Appends `id` to the list unless it is already there; a list never filled
// starts here.
void addOnce(std::optional<std::vector<std::string>>& list, const std::string& id);
