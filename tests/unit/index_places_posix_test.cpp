// Which folders may be places on Linux: a system interface never is,
// whether it is asked for or read back at start.
#include "index/index_places.h"

#include <gtest/gtest.h>

#include "tests/unit/scratch_dir.h"

namespace {

using IndexPlacesPosixTest = ScratchDirTest;

TEST_F(IndexPlacesPosixTest, SystemInterfacesAreRefusedWithTheirReason) {
  const std::string folder = dir_.string(), missing = (dir_ / "missing").string();
  for (const std::string interface : {"/proc", "/sys/kernel", "/dev"}) {
    EXPECT_NE(placeRefusal(interface).find("system interface"), std::string::npos) << interface;
    const PlacesOrError asked = parsePlaces(R"({"roots":[")" + folder + R"(",")" + interface + R"("]})");
    EXPECT_TRUE(asked.roots.empty()) << interface;
    EXPECT_NE(asked.error.find(interface), std::string::npos) << interface << ": " << asked.error;
  }
  EXPECT_EQ(placeRefusal(folder), "");
  EXPECT_EQ(placeRefusal(missing), "no such folder: " + missing);

  // Read back at start: the others are kept, a missing one too.
  const PlacesOrError kept = withoutInterfaces({"/proc", folder, "/sys", missing});
  EXPECT_EQ(kept.roots, (std::vector<std::string>{folder, missing}));
  EXPECT_EQ(kept.error, "a system interface, not a folder of files: /proc; "
                        "a system interface, not a folder of files: /sys");
}

}  // namespace
