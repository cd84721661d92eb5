/*
 * Checks the lookup of a content type by file extension, first in a mime.types text given by the
 * test, then through the system's own sources.
 */
#include "platform/mime_registry.h"

#include <gtest/gtest.h>

namespace {

TEST(FindInMimeTypes, TakesTheFirstLineThatNamesTheExtension) {
  // The first line would claim md if comments were not skipped, and text/x-other would if a later
  // line won. The carriage return must not stick to markdown.
  const char* file =
      "# a comment naming md\n"
      "text/markdown\t\tmd markdown\r\n"
      "text/x-other md\n"
      "application/x-empty\n"
      "image/x-thing   thing # THINGY\n"
      "application/x-upper  UPPER\n";
  const struct Row {
    const char* name;
    const char* extension;
    std::optional<std::string> type;
  } rows[] = {
      {"first of two lines", ".md", "text/markdown"},
      {"second extension of a line, before a carriage return", ".markdown", "text/markdown"},
      {"extension before a comment", ".thing", "image/x-thing"},
      {"word in a comment", ".thingy", std::nullopt},
      {"extension in capitals", ".upper", "application/x-upper"},
      {"a type is no extension", ".text/markdown", std::nullopt},
      {"unknown", ".zzz", std::nullopt},
      {"no dot", "md", std::nullopt},
      {"only a dot", ".", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(findInMimeTypes(file, row.extension), row.type) << row.name;
}

TEST(SystemContentType, KnowsNothingOfAMadeUpExtension) {
  // The result depends on the machine, so only an extension that no system should know can be
  // checked.
  EXPECT_EQ(systemContentType(".sk-no-such-extension-7f3a"), std::nullopt);
  EXPECT_EQ(systemContentType(""), std::nullopt);
}

}  // namespace
