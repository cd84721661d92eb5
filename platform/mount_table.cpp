/*
 * Turns mount table text into sorted lines and finds where two readings differ. parseMountInfo
 * takes each line's mount point through mountInfoField and undoes its escapes. changedMountPoints
 * merges two such lists, so both must keep the order that parsing gave them.
 */
#include "platform/mount_table.h"

#include <algorithm>
#include <iterator>

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::string unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Three octal digits make one byte: the first is at most 3.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      // \040 gives 0*64 + 4*8 + 0 = 32, a space; \377 gives 255, the most a byte holds.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::string_view mountInfoField(std::string_view line, int index) {
  for (int skip = 0; skip < index; ++skip) {
    const size_t space = line.find(' ');
    // A line with too few fields yields an empty one, which makes parseMountInfo drop it.
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line.substr(0, line.find(' '));
}

std::vector<MountLine> parseMountInfo(std::string_view text) {
  std::vector<MountLine> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The fifth field: "36 35 98:0 /mnt1 /mnt2 …".
    const std::string_view point = mountInfoField(line, 4);
    if (!point.empty()) out.push_back({unescaped(point), std::string(line)});
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> changedMountPoints(const std::vector<MountLine>& before,
                                            const std::vector<MountLine>& after) {
  std::vector<MountLine> differ;
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                std::back_inserter(differ));
  std::vector<std::string> out;
  // A remount that alters the line leaves its old and new form here, side by side because point
  // sorts first, so comparing with the last entry is enough to name it once.
  for (const MountLine& m : differ)
    if (out.empty() || out.back() != m.point) out.push_back(m.point);
  return out;
}
