// Whether a graphical session is there to show windows in. Linux only.
#pragma once

#include "platform/env.h"

inline bool hasGraphicalDisplay() { return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty(); }
