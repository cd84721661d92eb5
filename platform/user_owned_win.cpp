#include "platform/user_owned.h"

#include "platform/win.h"
// After windows.h.
#include <aclapi.h>

#include <vector>

#include "platform/fs.h"
#include "platform/os_error.h"

namespace {

// The security identifiers of the process's token that count as the user:
// the user, and the owner the token gives what it makes (the
// administrators for an elevated administrator).
class Self {
 public:
  Self() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return;
    FileHandle token(raw);
    user_ = tokenPart(token.get(), TokenUser);
    owner_ = tokenPart(token.get(), TokenOwner);
  }
  // Null when the token could not be read.
  PSID user() const {
    return user_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid;
  }
  bool is(PSID sid) const {
    if (!sid || !IsValidSid(sid)) return false;
    if (user() && EqualSid(sid, user())) return true;
    return !owner_.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_OWNER*>(owner_.data())->Owner);
  }

 private:
  static std::vector<BYTE> tokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
    DWORD size = 0;
    GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) return {};
    return buffer;
  }
  std::vector<BYTE> user_;
  std::vector<BYTE> owner_;
};

// A file's owner and access list as GetNamedSecurityInfoW gives them,
// freed with it.
struct Security {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  Security() = default;
  Security(const Security&) = delete;
  Security& operator=(const Security&) = delete;
  ~Security() {
    if (descriptor) LocalFree(descriptor);
  }
  // False with the error left for lastFileError.
  bool read(const std::wstring& path) {
    const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                              nullptr, &dacl, nullptr, &descriptor);
    SetLastError(error);
    return error == ERROR_SUCCESS;
  }
};

// Whatever lets its holder add, remove or change entries, or the folder's
// own access list or owner.
constexpr ACCESS_MASK kChangeRights = GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER | DELETE |
                                      FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA;

// The system and the administrators can take any file whatever its list
// says; an entry for them opens nothing to another user.
bool isPrivileged(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinCreatorOwnerSid);
}

bool openToOthers(const PACL dacl, const Self& self) {
  if (!dacl) return true;  // no list at all lets everybody in
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return true;
    if (static_cast<const ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kChangeRights) != 0 && !self.is(sid) && !isPrivileged(sid)) return true;
  }
  return false;
}

// An access list granting the user alone full control, inherited by files
// and folders inside.
class UserOnlyAcl {
 public:
  explicit UserOnlyAcl(PSID user) {
    if (!user) return;
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
    buffer_.resize(size);
    if (!InitializeAcl(acl(), size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl(), ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                               FILE_ALL_ACCESS, user))
      buffer_.clear();
  }
  // Null when it could not be made.
  PACL get() { return buffer_.empty() ? nullptr : acl(); }

 private:
  PACL acl() { return reinterpret_cast<PACL>(buffer_.data()); }
  std::vector<BYTE> buffer_;
};

FileStatus otherUsers(const std::string& path) {
  return FileStatus::failure(path + ": owned by another user");
}

}  // namespace

FileStatus makeUserFolder(const std::string& path) {
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return FileStatus::failure("open " + path + ": not an absolute path");
  const Self self;
  UserOnlyAcl acl(self.user());
  if (!acl.get()) return FileStatus::failure(lastFileError("restrict", path));
  createDirectories(parentPath(path));
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, acl.get(), FALSE);
  // Protected: nothing the parent folder grants reaches it.
  SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  if (CreateDirectoryW(wide.c_str(), &attributes)) return FileStatus::success();
  if (GetLastError() != ERROR_ALREADY_EXISTS) return FileStatus::failure(lastFileError("create", path));
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return FileStatus::failure(lastFileError("open", path));
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return FileStatus::failure("open " + path + ": not a folder");
  Security security;
  if (!security.read(wide)) return FileStatus::failure(lastFileError("open", path));
  if (!self.is(security.owner)) return otherUsers(path);
  if (!openToOthers(security.dacl, self)) return FileStatus::success();
  const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, acl.get(), nullptr);
  SetLastError(error);
  return error == ERROR_SUCCESS ? FileStatus::success()
                                : FileStatus::failure(lastFileError("restrict", path));
}

bool isUserOwned(const std::string& path) {
  const std::wstring wide = systemPath(path);
  Security security;
  return !wide.empty() && security.read(wide) && Self().is(security.owner);
}
