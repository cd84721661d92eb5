/*
 * Creates a shell link object, fills it in, gives it the application's ID and saves it through the
 * object's own file interface. Only failures to create or save the link are reported; the results
 * of the setters are ignored.
 */
#include "desktop/shortcut.h"

#include "core/app_info.h"
#include "desktop/com_win.h"
#include "desktop/winapi_win.h"

namespace {

template <typename T>
const T& asWindows(const guid& id) {
  static_assert(sizeof(T) == sizeof(guid));
  return reinterpret_cast<const T&>(id);
}

// Returns quietly when the link offers no property store; the shortcut is then saved without the
// ID.
void setAppUserModelID(void* link) {
  ComRef store;
  if (comCall(link, comSlot::queryInterface, &asWindows<IID>(kIidPropertyStore), store.out()) != S_OK ||
      !store.get())
    return;
  propSetString(store.get(), kPkeyAppUserModelId, appUserModelID);
  // The property has to be committed to the link before createShortcut saves the file, or the
  // saved shortcut would lack it.
  comCall(store.get(), comSlot::propertyStoreCommit);
}

}  // namespace

FileStatus createShortcut(const ShortcutSpec& spec) {
  // Declared before the ComRef objects and so destroyed after them, which keeps COM initialised
  // while they let go of their interfaces.
  const ComApartment apartment;
  ComRef link;
  if (CoCreateInstanceEntry()(asWindows<CLSID>(kClsidShellLink), nullptr, CLSCTX_INPROC_SERVER,
                              asWindows<IID>(kIidShellLinkW), link.out()) != S_OK ||
      !link.get())
    return FileStatus::failure("shell link unavailable");
  comCall(link.get(), comSlot::shellLinkSetPath, u16(spec.target).get());
  comCall(link.get(), comSlot::shellLinkSetArguments, u16(spec.arguments).get());
  comCall(link.get(), comSlot::shellLinkSetWorkingDirectory, u16(spec.workingDir).get());
  comCall(link.get(), comSlot::shellLinkSetDescription, u16(spec.description).get());
  comCall(link.get(), comSlot::shellLinkSetIconLocation, u16(spec.iconPath).get(), 0);
  setAppUserModelID(link.get());

  ComRef file;
  if (comCall(link.get(), comSlot::queryInterface, &asWindows<IID>(kIidPersistFile), file.out()) != S_OK ||
      !file.get())
    return FileStatus::failure("cannot save shortcut");
  const U16 path = u16(spec.linkPath);
  // A linkPath holding a NUL character gives a null pointer and fails here, before Save is called.
  if (!path.get() || comCall(file.get(), comSlot::persistFileSave, path.get(), TRUE) != S_OK)
    return FileStatus::failure("cannot save shortcut " + spec.linkPath);
  return FileStatus::success();
}

std::string shortcutFileName(std::string_view name) { return std::string(name) + ".lnk"; }

std::string shortcutIconFor(const std::string& exe) { return exe; }
