/*
 * Checks how a file's attributes and reparse tag together decide whether it is a symbolic link, a
 * junction or an ordinary entry. The values are plain numbers, so the table needs no real links
 * and no Windows.
 */
#include "platform/reparse_point.h"

#include <gtest/gtest.h>

namespace {

// The tag counts only when kReparse is set: 0xA0000003 means a junction with it and nothing
// without it. An unknown tag is reported as a junction only if it is a name surrogate (bit
// 0x20000000), as 0xA0000019 is and 0x9000601A is not.
TEST(ReparseKind, SymbolicLinksAreSkippedJunctionsReportedOthersTakenAsTheyAre) {
  constexpr std::uint32_t kReparse = 0x400, kDirectory = 0x10, kArchive = 0x20;
  const struct Row {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t tag;
    ReparseKind kind;
  } rows[] = {
      {"plain folder", kDirectory, 0, ReparseKind::none},
      {"plain file with a stale tag field", kArchive, 0xA0000003, ReparseKind::none},
      {"junction, or a volume mounted in a folder", kReparse | kDirectory, 0xA0000003, ReparseKind::junction},
      {"symbolic link to a folder", kReparse | kDirectory, 0xA000000C, ReparseKind::symbolicLink},
      {"symbolic link to a file", kReparse | kArchive, 0xA000000C, ReparseKind::symbolicLink},
      {"Wine's Unix link (tag 0)", kReparse | kDirectory, 0, ReparseKind::symbolicLink},
      {"other name surrogate", kReparse | kDirectory, 0xA0000019, ReparseKind::junction},
      {"cloud placeholder folder", kReparse | kDirectory, 0x9000601A, ReparseKind::none},
      {"deduplicated file", kReparse | kArchive, 0x80000013, ReparseKind::none},
  };
  for (const Row& row : rows) EXPECT_EQ(reparseKindOf(row.attributes, row.tag), row.kind) << row.name;
}

}  // namespace
