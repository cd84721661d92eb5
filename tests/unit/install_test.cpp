/*
 * Checks three install helpers by their return values alone: the choices read from a JSON body,
 * the registry values that describe the installed program, and the host taken from a site address.
 * Nothing is installed here. Each case passes plain strings or sizes in and compares the whole
 * result.
 */
#include "install/install.h"

#include <gtest/gtest.h>

namespace {

// A choice counts only as a JSON true: the string "true" and the number 1 read as false. A body
// cut off before its closing brace gives false for both, even though "desktop":true came before
// the cut.
TEST(ParseInstallOptions, ReadsBothChoicesAndTakesAnythingElseAsFalse) {
  const struct {
    const char* body;
    bool desktop;
    bool startMenu;
  } rows[] = {
      {R"({"desktop":true,"startMenu":true})", true, true},
      {R"({"desktop":true,"startMenu":false})", true, false},
      {R"({"startMenu":true})", false, true},
      {R"({"desktop":"true","startMenu":1})", false, false},
      {"{}", false, false},
      {"", false, false},
      {"{\"desktop\":true", false, false},
      {"[true,true]", false, false},
      {"true", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const InstallOptions options = parseInstallOptions(row.body);
    EXPECT_EQ(options.desktop, row.desktop);
    EXPECT_EQ(options.startMenu, row.startMenu);
  }
}

TEST(UninstallValues, DescribeTheInstalledProgram) {
  const std::string folder = "C:\\Users\\user\\AppData\\Local\\Programs\\Tarnwick Seekwell";
  const std::string exe = folder + "\\Seekwell.exe";
  // The path holds spaces, so the uninstall command must quote it, and 1,536 bytes are 1.5 KiB,
  // registered as 1.
  const RegValues values = uninstallValues(exe, folder, 1536);
  const RegValues expected = {
      {"DisplayName", std::string("Tarnwick Seekwell")},
      {"DisplayVersion", std::string("1.3.0")},
      {"Publisher", vendorDomain()},
      {"DisplayIcon", exe + ",0"},
      {"InstallLocation", folder},
      {"UninstallString",
       std::string(
           "\"C:\\Users\\user\\AppData\\Local\\Programs\\Tarnwick Seekwell\\Seekwell.exe\" --uninstall")},
      {"URLInfoAbout", productPage()},
      {"NoModify", std::uint32_t{1}},
      {"NoRepair", std::uint32_t{1}},
      {"EstimatedSize", std::uint32_t{1}},
  };
  EXPECT_EQ(values, expected);
}

TEST(UninstallValues, EstimatedSizeIsWholeKibibytesRoundedDown) {
  // The last row is 9,437,189 bytes, which is 9,216 KiB with 5 bytes left over that are dropped.
  const struct {
    std::uint64_t bytes;
    std::uint32_t kib;
  } rows[] = {{0, 0}, {1023, 0}, {1024, 1}, {2047, 1}, {9 * 1024 * 1024 + 5, 9 * 1024}};
  for (const auto& row : rows)
    EXPECT_EQ(std::get<std::uint32_t>(uninstallValues("x", "y", row.bytes).at("EstimatedSize")), row.kib)
        << row.bytes << " bytes";
}

TEST(DomainOf, TheHostWithoutWww) {
  const struct {
    const char* site;
    const char* domain;
  } rows[] = {
      {"https://www.tarnwick.example", "tarnwick.example"},
      {"https://www.tarnwick.example/", "tarnwick.example"},
      {"http://tarnwick.example:8080/seekwell?x#y", "tarnwick.example"},
      {"https://downloads.tarnwick.example", "downloads.tarnwick.example"},
      {"tarnwick.example", "tarnwick.example"},
  };
  for (const auto& row : rows) EXPECT_EQ(domainOf(row.site), row.domain) << row.site;
}

}  // namespace
