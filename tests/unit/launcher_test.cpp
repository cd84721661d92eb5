/*
 * Checks how the app window's browser is started: the command-line arguments, whose positions
 * count here, and the Windows paths at which a browser may be found. Both are compared as plain
 * strings, so no browser has to be installed.
 */
#include "desktop/launcher.h"

#include <gtest/gtest.h>

namespace {

TEST(AppWindowArgs, FourteenInOrder) {
  const auto args = appWindowArgs("http://127.0.0.1:8000/?t=abc", "C:\\cfg\\window", 1360, 860);
  // Stops on a smaller size, since reading args[13] would then be out of range.
  ASSERT_EQ(args.size(), 14u);
  EXPECT_EQ(args[0], "--app=http://127.0.0.1:8000/?t=abc");
  EXPECT_EQ(args[1], "--user-data-dir=C:\\cfg\\window");
  EXPECT_EQ(args[2], "--window-size=1360,860");
  EXPECT_EQ(args[5],
            "--disable-features=Translate,msEdgeSidebarV2,msHubApps,msEdgeShopping,msShoppingTrigger,"
            "EdgeCollections,msUndersideButton,msEdgeTranslate,AutofillServerCommunication");
  EXPECT_EQ(args[13], "--disable-component-update");
}

TEST(WindowsBrowserCandidates, EdgeThenChromeWithinEachRoot) {
  EXPECT_EQ(windowsBrowserCandidates({"C:\\Program Files (x86)", "C:\\Program Files", "C:\\Users\\me\\AppData\\Local"}),
            (std::vector<std::string>{
                "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Users\\me\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Users\\me\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
            }));
  // An empty root is skipped rather than joined into a path without a drive, and the remaining
  // root still gives its two candidates, Edge first.
  EXPECT_EQ(windowsBrowserCandidates({"", "", "D:\\Local"}),
            (std::vector<std::string>{"D:\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                                      "D:\\Local\\Google\\Chrome\\Application\\chrome.exe"}));
  EXPECT_TRUE(windowsBrowserCandidates({"", "", ""}).empty());
}

}  // namespace
