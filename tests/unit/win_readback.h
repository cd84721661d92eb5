// Reading back what the desktop code wrote, the way other Windows programs
// see it: registry keys through reg.exe, shortcuts through the shell-link
// object. Windows tests only.
#pragma once

#include <propidl.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "desktop/com_win.h"
#include "desktop/winapi_win.h"

// A value as "reg query" lists it: its type name and its data text.
struct RegListed {
  std::string type;
  std::string data;
  bool operator==(const RegListed&) const = default;
};

// The values of HKEY_CURRENT_USER\<keyPath> by name, or nullopt when
// reg.exe reports no such key.
inline std::optional<std::map<std::string, RegListed>> regQuery(const std::string& keyPath) {
  const std::string command = "reg query \"HKCU\\" + keyPath + "\" 2>nul";
  FILE* pipe = _popen(command.c_str(), "rt");
  if (!pipe) return std::nullopt;
  std::map<std::string, RegListed> values;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "    <name>    <type>    <data>"
    if (!text.starts_with("    ")) continue;
    const size_t typeAt = text.find("    ", 4);
    if (typeAt == std::string::npos) continue;
    const size_t dataAt = text.find("    ", typeAt + 4);
    const std::string type =
        text.substr(typeAt + 4, dataAt == std::string::npos ? std::string::npos : dataAt - typeAt - 4);
    values[text.substr(4, typeAt - 4)] = {type, dataAt == std::string::npos ? "" : text.substr(dataAt + 4)};
  }
  if (_pclose(pipe) != 0) return std::nullopt;
  return values;
}

// What a shortcut file holds, as the shell-link object reads it back.
struct LinkContent {
  std::string target, arguments, workingDir, description, iconPath;
  int iconIndex = -1;
  bool operator==(const LinkContent&) const = default;
};

inline std::optional<LinkContent> readLink(const std::string& path) {
  const ComApartment apartment;
  ComRef link;
  if (CoCreateInstanceEntry()(reinterpret_cast<const CLSID&>(kClsidShellLink), nullptr, CLSCTX_INPROC_SERVER,
                              reinterpret_cast<const IID&>(kIidShellLinkW), link.out()) != S_OK)
    return std::nullopt;
  ComRef file;
  if (comCall(link.get(), comSlot::queryInterface, &reinterpret_cast<const IID&>(kIidPersistFile),
              file.out()) != S_OK)
    return std::nullopt;
  auto* persist = static_cast<IPersistFile*>(file.get());
  if (persist->Load(widen(path).c_str(), STGM_READ) != S_OK) return std::nullopt;
  auto* shellLink = static_cast<IShellLinkW*>(link.get());
  LinkContent content;
  wchar_t text[1024];
  shellLink->GetPath(text, 1024, nullptr, 0);
  content.target = narrow(text);
  shellLink->GetArguments(text, 1024);
  content.arguments = narrow(text);
  shellLink->GetWorkingDirectory(text, 1024);
  content.workingDir = narrow(text);
  shellLink->GetDescription(text, 1024);
  content.description = narrow(text);
  shellLink->GetIconLocation(text, 1024, &content.iconIndex);
  content.iconPath = narrow(text);
  return content;
}
