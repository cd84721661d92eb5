/*
 * Checks what an export consists of: its file name, its times cut to the minute, and the CSV
 * records that writeExportRecords hands to a ByteSink piece by piece. RecordingSink takes the
 * place of the file, keeping the pieces and failing on demand, so both the joined text and the way
 * it was split can be compared. Expected times go through the same local time conversion as the
 * export, which keeps the tests independent of the machine's time zone.
 */
#include "files/export_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/csv.h"
#include "platform/paths.h"

namespace {

// Month, day, hour, minute and second all have one digit, so a missing leading zero would show in
// the names and times below.
const LocalTime kMorning{2025, 3, 9, 4, 5, 2};

// The first attempt has the plain name; from the second on, the attempt's number stands in
// brackets before the extension.
TEST(ExportFileName, TakenNamesGetANumberBeforeTheExtension) {
  const struct Row {
    int attempt;
    const char* name;
  } rows[] = {
      {1, "Seekwell-2025-03-09-040502.csv"},
      {2, "Seekwell-2025-03-09-040502 (2).csv"},
      {3, "Seekwell-2025-03-09-040502 (3).csv"},
      {12, "Seekwell-2025-03-09-040502 (12).csv"},
  };
  for (const Row& row : rows) EXPECT_EQ(exportFileName(kMorning, row.attempt), row.name) << row.attempt;
  EXPECT_EQ(exportFileName({2025, 12, 31, 23, 59, 59}, 1), "Seekwell-2025-12-31-235959.csv");
}

// The seconds are dropped, not rounded: 23:59:59 on the last day of 1999 stays 23:59 and does not
// roll over into 2000.
TEST(ExportTimeText, CutsOffTheSeconds) {
  EXPECT_EQ(exportTimeText(kMorning), "2025-03-09 04:05");
  EXPECT_EQ(exportTimeText({1999, 12, 31, 23, 59, 59}), "1999-12-31 23:59");
}

// Keeps every piece it is given; fails from the `failAt`-th piece on
// (counting from 1; 0 never fails).
struct RecordingSink {
  size_t failAt = 0;
  std::vector<std::string> pieces;

  // The returned sink holds a pointer to this object, which must stay in place for as long as the
  // sink is used.
  ByteSink sink() {
    return [this](std::string_view bytes) {
      // The piece is copied, since the view is only good during the call, and it is kept before
      // the failure is decided: with failAt at 2, two pieces are recorded.
      pieces.emplace_back(bytes);
      if (failAt != 0 && pieces.size() >= failAt)
        return FileStatus::failure("write x.csv: No space left on device");
      return FileStatus::success();
    };
  }
  std::string joined() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

// Goes by the local time zone, so expected text is computed here and not written out. The time
// must be one that localTime can convert, as the result is used unchecked.
std::string timeText(std::int64_t ms) { return exportTimeText(*localTime(ms)); }

// The hits cover a comma in a name, a folder that already ends in a separator, a leading space and
// a folder among files. A hit without a duplicate group leaves that column empty instead of
// showing 0.
TEST(ExportRecords, HeaderThenOneRecordPerHitInOrder) {
  const std::vector<Result> hits = {
      {.Name = "a,b.txt",
       .Dir = "/data/in",
       .Size = 1234,
       .Modified = 1700000000123,
       .Created = 1600000000000},
      {.Name = "sub", .Dir = "/data/", .Size = 0, .Modified = 0, .Created = 0, .IsDir = true},
      {.Name = " dup.bin", .Dir = "/data", .Size = 7, .Modified = 1, .Created = 2, .Group = 2},
  };
  RecordingSink out;
  ASSERT_TRUE(writeExportRecords(hits, out.sink()).ok());

  std::string want = "Name,Folder,Full path,Size (bytes),Modified,Created,Duplicate group\n";
  appendCsvRecord(want, {"a,b.txt", "/data/in", joinPath({"/data/in", "a,b.txt"}), "1234",
                         timeText(1700000000123), timeText(1600000000000), ""});
  appendCsvRecord(want, {"sub", "/data/", joinPath({"/data/", "sub"}), "0", timeText(0), timeText(0), ""});
  appendCsvRecord(want,
                  {" dup.bin", "/data", joinPath({"/data", " dup.bin"}), "7", timeText(1), timeText(2), "2"});
  EXPECT_EQ(out.joined(), want);
  EXPECT_EQ(out.pieces.size(), 1u) << "a small export is flushed once, at the end";
}

// Names and folders that start like a formula used to be written bare, so a
// spreadsheet program opening the export ran them.
TEST(ExportRecords, TextColumnsNeverStartAFormulaAndOtherColumnsStayAsTheyAre) {
  // The size of -1 starts like a formula too, but it is a number column and must stay bare.
  const std::vector<Result> hits = {
      {.Name = "=HYPERLINK(\"x\")", .Dir = "@share", .Size = -1, .Modified = 5, .Created = 6, .Group = 3},
      {.Name = "+1.txt", .Dir = "-dir", .Size = 7, .Modified = 8, .Created = 9},
  };
  RecordingSink out;
  ASSERT_TRUE(writeExportRecords(hits, out.sink()).ok());

  std::string want = "Name,Folder,Full path,Size (bytes),Modified,Created,Duplicate group\n";
  // The apostrophe is set once, at the start of the whole field: the full path gets it before
  // "@share", and not a second time before the name inside it.
  appendCsvRecord(want, {"'=HYPERLINK(\"x\")", "'@share",
                         std::string("'").append(joinPath({"@share", "=HYPERLINK(\"x\")"})), "-1",
                         timeText(5), timeText(6), "3"});
  appendCsvRecord(want, {"'+1.txt", "'-dir", std::string("'").append(joinPath({"-dir", "+1.txt"})), "7",
                         timeText(8), timeText(9), ""});
  EXPECT_EQ(out.joined(), want);
}

// A content search's hits end with the line that matched, quoted and kept
// from formulas like the other text.
TEST(ExportRecords, ContentHitsEndWithTheirFirstMatch) {
  const std::vector<Result> hits = {
      {.Name = "a.txt", .Dir = "/d", .Size = 3, .Modified = 1, .Created = 2, .Line = "say \"needle\", twice"},
      {.Name = "b.txt", .Dir = "/d", .Size = 4, .Modified = 1, .Created = 2, .Line = "=needle()"},
  };
  RecordingSink out;
  ASSERT_TRUE(writeExportRecords(hits, out.sink()).ok());

  // The "First match" column appears here because the hits carry a line; the exports above have
  // none and end with the duplicate group.
  std::string want = "Name,Folder,Full path,Size (bytes),Modified,Created,Duplicate group,First match\n";
  // Written out by hand to pin the quoting: the field is wrapped in quotes for its comma and each
  // inner quote is doubled. The two commas before it enclose the empty duplicate group.
  want += "a.txt,/d," + joinPath({"/d", "a.txt"}) + ",3," + timeText(1) + "," + timeText(2) +
          ",,\"say \"\"needle\"\", twice\"\n";
  want += "b.txt,/d," + joinPath({"/d", "b.txt"}) + ",4," + timeText(1) + "," + timeText(2) + ",,'=needle()\n";
  EXPECT_EQ(out.joined(), want);
}

std::vector<Result> manyHits(size_t count) {
  std::vector<Result> hits(count);
  for (size_t i = 0; i < count; ++i)
    hits[i] = {.Name = "file" + std::to_string(i) + ".txt", .Dir = "/some/folder"};
  return hits;
}

// Pieces are cut at the buffer size, not at the ends of records, so a record may lie across two
// pieces and only the joined text is whole.
TEST(ExportRecords, ReachesTheSinkInFullBuffersAndOneLastPiece) {
  RecordingSink out;
  ASSERT_TRUE(writeExportRecords(manyHits(500), out.sink()).ok());
  ASSERT_GT(out.pieces.size(), 2u);
  for (size_t i = 0; i + 1 < out.pieces.size(); ++i) EXPECT_EQ(out.pieces[i].size(), kExportBufferSize) << i;
  EXPECT_LE(out.pieces.back().size(), kExportBufferSize);
  EXPECT_TRUE(out.joined().ends_with("file499.txt,/some/folder," + joinPath({"/some/folder", "file499.txt"}) +
                                     ",0," + timeText(0) + "," + timeText(0) + ",\n"));
}

// The export used to report success whatever the disk said.
TEST(ExportRecords, FullDiskIsReportedAndEndsTheWriting) {
  const struct Row {
    const char* name;
    size_t hits;
    size_t failAt;
  } rows[] = {
      {"failing mid-way", 500, 2},
      {"failing at the final flush", 3, 1},
  };
  // 500 hits overflow the buffer more than once, so the second piece fails while records are still
  // to come. Three hits fit into one buffer, so their only piece is the final flush.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingSink out;
    out.failAt = row.failAt;
    const FileStatus status = writeExportRecords(manyHits(row.hits), out.sink());
    EXPECT_EQ(status.error, "write x.csv: No space left on device");
    EXPECT_EQ(out.pieces.size(), row.failAt) << "nothing is written after the failure";
  }
}

}  // namespace
