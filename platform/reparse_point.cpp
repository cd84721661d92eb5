/*
 * Sorts reparse points by attribute first, then by tag.
 */
#include "platform/reparse_point.h"

namespace {

// The system's values, fixed by the file-system interface.
constexpr std::uint32_t kAttributeReparsePoint = 0x400;
constexpr std::uint32_t kTagSymbolicLink = 0xA000000C;
constexpr std::uint32_t kTagNameSurrogateBit = 0x20000000;

}  // namespace

ReparseKind reparseKindOf(std::uint32_t attributes, std::uint32_t reparseTag) {
  if (!(attributes & kAttributeReparsePoint)) return ReparseKind::none;
  // 0xA000000C contains the surrogate bit 0x20000000 too, so testing this tag later would turn
  // symbolic links into junctions.
  if (reparseTag == 0 || reparseTag == kTagSymbolicLink) return ReparseKind::symbolicLink;
  return (reparseTag & kTagNameSurrogateBit) ? ReparseKind::junction : ReparseKind::none;
}
