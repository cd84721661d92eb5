#include "platform/os_error.h"

#include <cerrno>
#include <system_error>

std::string lastErrorReason() { return std::generic_category().message(errno); }

std::string lastFileError(std::string_view operation, std::string_view path) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += lastErrorReason();
  return text;
}
