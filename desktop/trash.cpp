/*
 * Builds the text of a trash record; date fields are zero-padded, so month 3 is written as 03.
 */
#include "desktop/trash.h"

#include <cstdio>

#include "desktop/open_item.h"

std::string trashInfoText(std::string_view path, const LocalTime& deleted) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", deleted.year, deleted.month, deleted.day,
                deleted.hour, deleted.minute, deleted.second);
  return "[Trash Info]\nPath=" + percentEncodedPath(path) + "\nDeletionDate=" + date + "\n";
}
