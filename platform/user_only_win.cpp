#include "platform/user_only_win.h"

// After windows.h.
#include <sddl.h>

#include <vector>

std::wstring userOf(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  FileHandle token(raw);
  DWORD size = 0;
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

UserOnlyDescriptor::UserOnlyDescriptor(bool inheritedInside) {
  const std::wstring user = userOf(GetCurrentProcess());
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
