// Windows-only checks of the shell primitives, run under Wine.
#include <gtest/gtest.h>

#include "desktop/com_win.h"
#include "desktop/shell.h"
#include "desktop/winapi_win.h"
#include "platform/env.h"

#include <propidl.h>

namespace {

// Wine cannot store such names on a Unix file system, so the environment
// block stands in for the file system as the Windows side that keeps text.
TEST(U16, LoneSurrogateTextSurvivesTheRoundTripThroughWindows) {
  const std::string value = "C:\\dir\\lone-\xED\xA0\x80-\xF0\x9F\x98\x80.txt";
  ASSERT_TRUE(SetEnvironmentVariableW(L"SK_ROUND_TRIP", u16(value).get()));
  wchar_t raw[64];
  ASSERT_GT(GetEnvironmentVariableW(L"SK_ROUND_TRIP", raw, 64), 0u);
  EXPECT_EQ(raw[12], 0xD800);
  EXPECT_EQ(getEnv("SK_ROUND_TRIP"), value);
}

TEST(U16, RefusesTextWithNul) {
  EXPECT_EQ(u16(std::string("a\0b", 3)).get(), nullptr);
  EXPECT_STREQ(u16("ab").get(), L"ab");
}

TEST(FolderPath, UnknownFolderGivesEmptyText) {
  EXPECT_EQ(folderPath(static_cast<SpecialFolder>(0x7FFF)), "");
}

// A stand-in COM object whose SetValue records what it was given.
struct RecordingStore {
  void** table;
  const propertyKey* key = nullptr;
  VARTYPE type = 0;
  std::wstring text;
};

comResult setValue(void* self, const propertyKey* key, const PROPVARIANT* value) {
  auto* store = static_cast<RecordingStore*>(self);
  store->key = key;
  store->type = value->vt;
  store->text = value->pwszVal;
  return 0;
}

TEST(ComCall, PropSetStringPassesAnLpwstrPropvariant) {
  void* table[8] = {};
  table[comSlot::propertyStoreSetValue] = reinterpret_cast<void*>(&setValue);
  RecordingStore store;
  store.table = table;
  propSetString(&store, kPkeyAppUserModelId, "Tarnwick.Seekwell");
  EXPECT_EQ(store.key, &kPkeyAppUserModelId);
  EXPECT_EQ(store.type, 31);
  EXPECT_EQ(store.text, L"Tarnwick.Seekwell");
}

}  // namespace
