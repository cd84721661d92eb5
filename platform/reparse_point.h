// What a Windows reparse point stands for, judged from the attributes and
// reparse tag that a folder enumeration reports. Pure: checked anywhere.
#pragma once

#include <cstdint>

enum class ReparseKind : std::uint8_t {
  none,          // no reparse point, or one that is what its attributes say
                 // (cloud placeholder, deduplicated file)
  symbolicLink,  // a symbolic link: never reported, never followed
  junction,      // a junction, a volume mounted in a folder (the same tag)
                 // or another name surrogate standing for another path:
                 // reported like a file, never entered
};

// Tag 0 is never a real tag: Wine reports its Unix symbolic links that
// way, and they are taken as symbolic links.
ReparseKind reparseKindOf(std::uint32_t attributes, std::uint32_t reparseTag);
