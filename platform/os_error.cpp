/*
 * Joins the operation, the path and the system's reason into one text.
 */
#include "platform/os_error.h"

std::string lastFileError(std::string_view operation, std::string_view path) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += lastErrorReason();
  return text;
}
