/*
 * Builds a command line by quoting the program path and each argument by itself and joining the
 * results with single spaces.
 */
#include "platform/cmdline.h"

std::string quoteWindowsArg(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  const bool enclose = arg.find_first_of(" \t") != std::string_view::npos;
  if (!enclose && arg.find('"') == std::string_view::npos) return std::string(arg);

  std::string out;
  if (enclose) out += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The run of backslashes is already in `out`; this doubles it and adds one to escape the
      // quote: a\"b becomes a\\\"b.
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  if (enclose) {
    // The closing quote follows, so a trailing run is doubled too, or it could escape that quote.
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string windowsCommandLine(std::string_view exe, const std::vector<std::string>& args) {
  std::string line = quoteWindowsArg(exe);
  for (const std::string& arg : args) {
    line += ' ';
    line += quoteWindowsArg(arg);
  }
  return line;
}
