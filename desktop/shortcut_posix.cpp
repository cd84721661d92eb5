/*
 * Builds the text of a desktop entry and writes it as an executable file. The program path is
 * escaped twice, first by execProgram for the Exec quoting and then by entryValue for the file
 * format.
 */
#include "desktop/shortcut.h"

#include "platform/file_ops.h"
#include "platform/paths.h"

namespace {

// A value of a desktop entry: backslashes and line breaks escaped.
std::string entryValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// The program as one quoted argument of Exec, where '"', '`', '$' and '\'
// need a backslash inside the quotes and '%' starts a field code.
std::string execProgram(std::string_view path) {
  // The path /opt/50%$x comes out as "/opt/50%%\$x", quotes included.
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

std::string withoutExtension(std::string name) {
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "a.b.desktop" gives "a.b". A name whose only dot comes first
  // stays whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

FileStatus createShortcut(const ShortcutSpec& spec) {
  std::string exec = execProgram(spec.target);
  // The arguments are added as they are, outside the quotes, so the caller must already have
  // quoted them and doubled any literal percent sign.
  if (!spec.arguments.empty()) exec += ' ' + spec.arguments;
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=" + entryValue(withoutExtension(baseName(spec.linkPath))) +
      "\nComment=" + entryValue(spec.description) + "\nExec=" + entryValue(exec) +
      "\nPath=" + entryValue(spec.workingDir) + "\nIcon=" + entryValue(spec.iconPath) +
      "\nTerminal=false\nCategories=Utility;FileTools;\n";
  if (!writeFileReplacing(spec.linkPath, entry, true).ok()) {
    removeFile(spec.linkPath);
    return FileStatus::failure("cannot save shortcut " + spec.linkPath);
  }
  return FileStatus::success();
}

std::string shortcutFileName(std::string_view name) { return std::string(name) + ".desktop"; }

std::string shortcutIconFor(const std::string& exe) { return joinPath({parentPath(exe), "logo.png"}); }
