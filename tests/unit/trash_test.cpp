// The freedesktop .trashinfo text that records where a deleted item was.
#include <gtest/gtest.h>

#include "desktop/trash.h"

namespace {

TEST(TrashInfoTest, RecordsThePercentEncodedPathAndTheLocalDate) {
  struct Row {
    std::string path;
    LocalTime at;
    const char* text;
  };
  const Row rows[] = {
      {"/home/ann/report.pdf", {2026, 3, 4, 5, 6, 7},
       "[Trash Info]\nPath=/home/ann/report.pdf\nDeletionDate=2026-03-04T05:06:07\n"},
      // Relative to the top of another file system.
      {"photos/a b%.jpg", {1999, 12, 31, 23, 59, 59},
       "[Trash Info]\nPath=photos/a%20b%25.jpg\nDeletionDate=1999-12-31T23:59:59\n"},
      // A line break must not start a line of its own; bytes that are not
      // UTF-8 are kept as bytes.
      {std::string("/t/x\nDeletionDate=1\xE9"), {2026, 1, 1, 0, 0, 0},
       "[Trash Info]\nPath=/t/x%0ADeletionDate%3D1%E9\nDeletionDate=2026-01-01T00:00:00\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(trashInfoText(row.path, row.at), row.text) << row.path;
}

}  // namespace
