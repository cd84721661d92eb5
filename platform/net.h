// Network error texts.
#pragma once

#include <string>

// The system's description of the last failed socket call on this thread.
std::string lastNetworkError();
