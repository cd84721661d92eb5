// Who a Windows process runs as, and the access lists that let that user
// alone in. Private to the Windows bodies of platform/.
#pragma once

#include <string>

#include "platform/win.h"

// The user `process` runs as, as a SID in text form; empty when it cannot
// be read.
std::wstring userOf(HANDLE process);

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
