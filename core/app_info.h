// Names and numbers of the application that several parts show or use.
#pragma once

inline constexpr char appName[] = "Tarnwick Seekwell";
inline constexpr char appVersion[] = "1.3.0";
inline constexpr char appUserModelID[] = "Tarnwick.Seekwell";
