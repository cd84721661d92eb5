// Calls into COM objects through their function tables, the identifiers
// the shell integration needs, and the one property-store write it makes.
// Windows only; free of OS headers so callers stay light.
#pragma once

#include <cstdint>
#include <string_view>

// A Windows GUID in its in-memory layout.
struct guid {
  std::uint32_t d1;
  std::uint16_t d2;
  std::uint16_t d3;
  std::uint8_t d4[8];
};

// A Windows PROPERTYKEY: a format GUID and a property id.
struct propertyKey {
  guid fmtid;
  std::uint32_t pid;
};

using comResult = std::int32_t;  // HRESULT: zero (S_OK) alone is success

inline constexpr guid kClsidShellLink{0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr guid kIidShellLinkW{0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr guid kIidPersistFile{0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr guid kIidPropertyStore{0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
inline constexpr guid kAppUserModelFormat{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
inline constexpr propertyKey kPkeyRelaunchCommand{kAppUserModelFormat, 2};
inline constexpr propertyKey kPkeyRelaunchIconResource{kAppUserModelFormat, 3};
inline constexpr propertyKey kPkeyRelaunchDisplayNameResource{kAppUserModelFormat, 4};
inline constexpr propertyKey kPkeyAppUserModelId{kAppUserModelFormat, 5};

// Function-table slots (slot 0 is the table's first entry).
namespace comSlot {
inline constexpr int queryInterface = 0;
inline constexpr int release = 2;
inline constexpr int shellLinkSetDescription = 7;
inline constexpr int shellLinkSetWorkingDirectory = 9;
inline constexpr int shellLinkSetArguments = 11;
inline constexpr int shellLinkSetIconLocation = 17;
inline constexpr int shellLinkSetPath = 20;
inline constexpr int persistFileSave = 6;
inline constexpr int propertyStoreSetValue = 6;
inline constexpr int propertyStoreCommit = 7;
}  // namespace comSlot

// Calls the method at `slot` of the object's function table with the object
// as first argument and returns its result word. Use only on the thread
// that obtained the object.
template <typename... Args>
comResult comCall(void* object, int slot, Args... args) {
  // x86-64 has a single calling convention, so a plain pointer type fits.
  using Method = comResult (*)(void*, Args...);
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Method>(table[slot])(object, args...);
}

// Sets one text property (VT_LPWSTR) on an IPropertyStore; the outcome is
// ignored, the caller commits and releases the store.
void propSetString(void* store, const propertyKey& key, std::string_view text);

// Releases a COM object (slot 2) when the scope that holds it ends.
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (object_) comCall(object_, comSlot::release);
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  void* get() const { return object_; }
  // The place for a call that hands out an object; only while empty.
  void** out() { return &object_; }

 private:
  void* object_ = nullptr;
};

// Joins the calling thread to a single-threaded COM apartment for the
// scope's life (CoInitializeEx, its status unexamined) and leaves it again
// (CoUninitialize). Declare it before the ComRefs it outlives.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};
