// Who a Windows process runs as, and the access lists that let that user
// alone in. Private to the Windows bodies of platform/.
#pragma once

#include <string>

#include "platform/win.h"

// The user `process` runs as, as a SID in text form; empty when it cannot
// be read.
std::wstring userOf(HANDLE process);

// Whether `sid` stands for the current user: the user the process runs as,
// or the owner its token gives what it makes (the administrators for an
// elevated administrator). False for a null or invalid SID.
bool isCurrentUser(PSID sid);

// A file's owner and access list as the system keeps them.
class FileSecurity {
 public:
  FileSecurity() = default;
  ~FileSecurity();
  FileSecurity(const FileSecurity&) = delete;
  FileSecurity& operator=(const FileSecurity&) = delete;

  // Reads them for the path (a systemPath form). False, with the system's
  // error left for lastFileError, when they cannot be read.
  bool read(const std::wstring& path);
  PSID owner() const { return owner_; }
  // Whether the access list lets the current user alone in: protected from
  // what the parent passes on, every entry one that allows the user.
  bool userAlone() const;

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PSID owner_ = nullptr;
  PACL dacl_ = nullptr;
};

// A security descriptor whose access list grants the current user alone
// all access and is protected from the parent's inherited entries.
class UserOnlyDescriptor {
 public:
  // With `inheritedInside` (for a folder), the files and folders created
  // inside it inherit the entry.
  explicit UserOnlyDescriptor(bool inheritedInside);
  ~UserOnlyDescriptor();
  UserOnlyDescriptor(const UserOnlyDescriptor&) = delete;
  UserOnlyDescriptor& operator=(const UserOnlyDescriptor&) = delete;

  // False when the user's identity could not be read; nothing else may
  // then be used.
  bool valid() const { return descriptor_ != nullptr; }
  // For a Create… call; not inheritable by child processes.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  // The access list itself, for setting it on what exists already.
  PACL accessList() const;

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};
