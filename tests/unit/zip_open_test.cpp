/*
 * Checks that openZip opens an archive by a UTF-8 path beyond ASCII, and yields nothing for a
 * missing file or a directory.
 */
#include "platform/zip_open.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "zip_writer.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenZip, OpensByAUnicodePath) {
  const fs::path dir = scratchPath("zip-open");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path ascii = dir / "a.zip";
  ASSERT_TRUE(writeZip(ascii.string(), {{"x.txt", "hello"}}));
  const std::u8string name = u8"Grüße €😀.docx";
  const fs::path unicode = dir / name;
  // The archive gets its Unicode name by renaming, since writeZip handles only ASCII paths.
  fs::rename(ascii, unicode);
  // u8string() gives UTF-8 on every system, whereas string() on Windows would convert to the ANSI
  // code page.
  const std::u8string utf8 = unicode.u8string();

  {
    // The block ends zip's lifetime before remove_all, because Windows can refuse to delete an
    // open file.
    const ZipArchive zip = openZip(std::string(utf8.begin(), utf8.end()));
    EXPECT_TRUE(zip && unzLocateFile(zip.get(), "x.txt", 1) == UNZ_OK);
  }
  EXPECT_FALSE(openZip((dir / "missing.zip").string()));
  EXPECT_FALSE(openZip(dir.string()));
  fs::remove_all(dir);
}

}  // namespace
