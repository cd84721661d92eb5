#include "platform/os_error.h"

#include <cerrno>
#include <system_error>

std::string lastFileError(std::string_view operation, std::string_view path) {
  const int code = errno;
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += std::generic_category().message(code);
  return text;
}
