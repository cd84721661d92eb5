// Values under the current user's registry hive, as the uninstall
// registration needs them. Linux has no registry: there regSet stores
// nothing and succeeds, and regDelete does nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "platform/new_file.h"

// A text is stored as REG_SZ with its terminating NUL counted in the
// length; a number as REG_DWORD.
using RegValue = std::variant<std::string, std::uint32_t>;
using RegValues = std::map<std::string, RegValue>;

// Creates or opens `keyPath` (relative to HKEY_CURRENT_USER, parts joined
// by backslashes) with its missing parents and writes every value; other
// values of the key stay. Fails only when the key cannot be created or
// opened, with "cannot write registry key " and the path; a value that
// cannot be written is skipped. Any thread.
FileStatus regSet(const std::string& keyPath, const RegValues& values);

// Deletes `keyPath` under HKEY_CURRENT_USER with its values and sub-keys;
// a missing key and every failure are ignored. Any thread.
void regDelete(const std::string& keyPath);
