/*
 * Eats each line of a user-dirs text from the front: the helpers shrink a view as they match, and
 * a line that matches through to its value replaces the result so far. The text and the home
 * folder come from the caller, so nothing here touches the disk or the environment.
 */
#include "platform/user_dirs.h"

namespace {

void skipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

bool consume(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// One line's value for the variable, or nothing when the line does not
// assign it in a form the desktop accepts.
bool parseAssignment(std::string_view line, std::string_view variable, std::string_view home,
                     std::string& out) {
  skipBlanks(line);
  if (!consume(line, variable)) return false;
  skipBlanks(line);
  if (!consume(line, "=")) return false;
  skipBlanks(line);
  if (!consume(line, "\"")) return false;
  std::string value;
  if (consume(line, "$HOME")) {
    value = home;
  } else if (!line.starts_with('/')) {
    return false;
  }
  while (!line.empty() && line.front() != '"') {
    // The backslash is dropped and the next byte taken as it is, so \" does not end the value.
    if (line.front() == '\\' && line.size() > 1) line.remove_prefix(1);
    value += line.front();
    line.remove_prefix(1);
  }
  // Written only on success, so a rejected line leaves an earlier line's value standing.
  out = std::move(value);
  return true;
}

}  // namespace

std::string userDirFromConfig(std::string_view config, std::string_view key, std::string_view home) {
  const std::string variable = "XDG_" + std::string(key) + "_DIR";
  std::string found;
  while (!config.empty()) {
    const size_t end = config.find('\n');
    parseAssignment(config.substr(0, end), variable, home, found);
    config = end == std::string_view::npos ? std::string_view{} : config.substr(end + 1);
  }
  return found;
}
