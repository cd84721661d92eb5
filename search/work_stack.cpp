/*
 * Runs a copy of one callable on each of several threads and joins them all; a count of zero or
 * less starts none.
 */
#include "search/work_stack.h"

#include <thread>

void onThreads(int threads, const std::function<void()>& body) {
  std::vector<std::thread> running;
  running.reserve(static_cast<size_t>(std::max(threads, 0)));
  for (int i = 0; i < threads; ++i) running.emplace_back(body);
  for (std::thread& t : running) t.join();
}
