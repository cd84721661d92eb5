/*
 * Ties the current user's identity, taken from the process token, to file access lists:
 * FileSecurity reads a file's owner and list for comparison with that identity, and
 * UserOnlyDescriptor builds a list that admits it alone. Each class frees a single
 * system-allocated descriptor in its destructor, and the owner and list pointers it hands out
 * point into that block, so they must not be freed or outlive the object.
 */
#include "platform/user_only_win.h"

// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

std::wstring userOf(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  FileHandle token(raw);
  DWORD size = 0;
  // A SID varies in length, so this first call is expected to fail and only reports the size
  // needed.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  wchar_t* text = nullptr;
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return {};
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

namespace {

// The structure at the front of the returned bytes points to a SID further on in the same buffer.
// Moving the vector keeps that pointer good; a copy would still point into the original.
std::vector<BYTE> tokenPart(TOKEN_INFORMATION_CLASS part) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  FileHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), part, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), part, buffer.data(), size, &size)) return {};
  return buffer;
}

}  // namespace

bool isCurrentUser(PSID sid) {
  if (!sid || !IsValidSid(sid)) return false;
  const std::vector<BYTE> user = tokenPart(TokenUser);
  if (!user.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) return true;
  const std::vector<BYTE> owner = tokenPart(TokenOwner);
  return !owner.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
}

FileSecurity::~FileSecurity() {
  if (descriptor_) LocalFree(descriptor_);
}

bool FileSecurity::read(const std::wstring& path) {
  const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner_,
                                            nullptr, &dacl_, nullptr, &descriptor_);
  // The call returns its error instead of setting the thread's last error, so it is stored here
  // for the caller.
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

bool FileSecurity::userAlone() const {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A missing list lets everybody in.
  if (!descriptor_ || !dacl_ || !GetSecurityDescriptorControl(descriptor_, &control, &revision) ||
      !(control & SE_DACL_PROTECTED))
    return false;
  for (DWORD i = 0; i < dacl_->AceCount; ++i) {
    void* ace = nullptr;
    // The type is checked before the cast because other kinds of entry may lay out their SID
    // differently. A deny entry also fails the test, while a list without entries passes: it lets
    // nobody in.
    if (!GetAce(dacl_, i, &ace) || static_cast<const ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE ||
        !isCurrentUser(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart))
      return false;
  }
  return true;
}

UserOnlyDescriptor::UserOnlyDescriptor(bool inheritedInside) {
  const std::wstring user = userOf(GetCurrentProcess());
  // Leaves descriptor_ null, which is what valid() reports.
  if (user.empty()) return;
  // D:P is a protected access list: nothing of the parent's is inherited.
  // GA is all access; OICI hands the entry on to files and folders inside.
  const std::wstring sddl =
      std::wstring(L"D:P(A;") + (inheritedInside ? L"OICI" : L"") + L";GA;;;" + user + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                            nullptr))
    descriptor_ = nullptr;
  attributes_ = {sizeof attributes_, descriptor_, FALSE};
}

UserOnlyDescriptor::~UserOnlyDescriptor() {
  if (descriptor_) LocalFree(descriptor_);
}

PACL UserOnlyDescriptor::accessList() const {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (!descriptor_ || !GetSecurityDescriptorDacl(descriptor_, &present, &list, &defaulted) || !present)
    return nullptr;
  return list;
}
