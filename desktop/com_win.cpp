/*
 * Writes text into COM property stores and ties a thread's COM membership to a scope.
 */
#include "desktop/com_win.h"

#include "desktop/winapi_win.h"

#include <propidl.h>

void propSetString(void* store, const propertyKey& key, std::string_view text) {
  U16 wide = u16(text);
  PROPVARIANT value{};
  value.vt = VT_LPWSTR;
  // value only borrows this buffer, so wide must live until the call returns.
  value.pwszVal = const_cast<wchar_t*>(wide.get());
  comCall(store, comSlot::propertyStoreSetValue, &key, &value);
}

ComApartment::ComApartment() { CoInitializeExEntry()(nullptr, COINIT_APARTMENTTHREADED); }

ComApartment::~ComApartment() { CoUninitializeEntry()(); }
