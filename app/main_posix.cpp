// Program entry on Linux.
#include <csignal>

#include "app/app.h"

int main(int argc, char** argv) {
  // A client that vanishes mid-write must not end the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  return runApp(std::vector<std::string>(argv + 1, argv + argc));
}
