// The registry writes, checked with reg.exe under Wine.
#include <gtest/gtest.h>

#include "desktop/registry.h"
#include "win_readback.h"

namespace {

// Sits one level below the key that the fixture deletes, so a test can delete this key and still
// see its parent.
constexpr char kKey[] = "Software\\TarnwickSeekwellTest\\Registry";

class RegistryTest : public ::testing::Test {
 protected:
  // Clearing before the test as well as after it removes what an interrupted run left behind.
  void SetUp() override { regDelete("Software\\TarnwickSeekwellTest"); }
  void TearDown() override { regDelete("Software\\TarnwickSeekwellTest"); }
};

// The stored type and byte count of one value.
std::pair<DWORD, DWORD> stored(const std::string& key, const wchar_t* name) {
  DWORD type = 0, bytes = 0;
  // With no data buffer the call reports just type and size, and RRF_NOEXPAND keeps an expandable
  // string from being expanded on the way.
  RegGetValueW(HKEY_CURRENT_USER, widen(key).c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
               &bytes);
  return {type, bytes};
}

TEST_F(RegistryTest, WritesTextsWithTheirNulAndNumbersAsDwords) {
  // The C++ type of each value picks the registry type: std::string becomes REG_SZ, std::uint32_t
  // becomes REG_DWORD.
  ASSERT_TRUE(regSet(kKey, {{"DisplayVersion", std::string("1.3.0")},
                            {"DisplayName", std::string("Tarnwick Seekwell")},
                            {"NoModify", std::uint32_t{1}},
                            {"EstimatedSize", std::uint32_t{0x12345}}})
                  .ok());
  EXPECT_EQ(regQuery(kKey),
            (std::map<std::string, RegListed>{{"DisplayVersion", {"REG_SZ", "1.3.0"}},
                                              {"DisplayName", {"REG_SZ", "Tarnwick Seekwell"}},
                                              {"NoModify", {"REG_DWORD", "0x1"}},
                                              {"EstimatedSize", {"REG_DWORD", "0x12345"}}}));
  // Five characters and the closing NUL make six UTF-16 units of two bytes, hence 12; a text
  // stored without its NUL would show 10.
  EXPECT_EQ(stored(kKey, L"DisplayVersion"), (std::pair<DWORD, DWORD>{REG_SZ, 12}));
  EXPECT_EQ(stored(kKey, L"NoModify"), (std::pair<DWORD, DWORD>{REG_DWORD, 4}));
}

TEST_F(RegistryTest, AnExistingKeyKeepsTheValuesNotGiven) {
  ASSERT_TRUE(regSet(kKey, {{"A", std::string("old")}, {"B", std::string("kept")}}).ok());
  // B is not named in this second write and must survive it, so writing may not clear the key
  // first.
  ASSERT_TRUE(regSet(kKey, {{"A", std::string("new")}, {"C", std::uint32_t{0}}}).ok());
  EXPECT_EQ(regQuery(kKey),
            (std::map<std::string, RegListed>{
                {"A", {"REG_SZ", "new"}}, {"B", {"REG_SZ", "kept"}}, {"C", {"REG_DWORD", "0x0"}}}));
}

TEST_F(RegistryTest, DeleteRemovesTheKeyWithItsSubKeys) {
  // Writing to the grandchild also creates the levels above it, so the key below has both a sub
  // key and a value when it is deleted.
  ASSERT_TRUE(regSet(std::string(kKey) + "\\Child\\Grandchild", {{"X", std::string("x")}}).ok());
  ASSERT_TRUE(regSet(kKey, {{"Y", std::string("y")}}).ok());
  regDelete(kKey);
  // nullopt stands for a key that does not exist; the parent, which has no values of its own,
  // still differs from it.
  EXPECT_EQ(regQuery(kKey), std::nullopt);
  EXPECT_NE(regQuery("Software\\TarnwickSeekwellTest"), std::nullopt) << "the parent stays";
  regDelete(kKey);  // already gone: nothing happens
}

TEST_F(RegistryTest, AKeyThatCannotBeCreatedIsReported) {
  // A key that lives only until the next log-on cannot hold a lasting one.
  HKEY volatileKey = nullptr;
  // This relies on SetUp having removed the key: on an existing key the call would merely open it
  // and ignore REG_OPTION_VOLATILE.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, widen(kKey).c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_WRITE, nullptr, &volatileKey, nullptr),
            ERROR_SUCCESS);
  // Closing the handle does not delete the key, so it is still there as the parent for the write
  // below.
  RegCloseKey(volatileKey);
  const std::string child = std::string(kKey) + "\\Lasting";
  EXPECT_EQ(regSet(child, {{"A", std::uint32_t{1}}}).error, "cannot write registry key " + child);
  // An empty path would name the hive itself.
  EXPECT_EQ(regSet("", {{"A", std::uint32_t{1}}}).error, "cannot write registry key ");
}

}  // namespace
