/*
 * Checks how windows are recognised by title and class, how long to pause between branding passes,
 * and what WindowBrander does to the windows it finds. The brander tests run against FakeWindows,
 * which answers from a plain list and writes each property change, icon load and icon send to a
 * log. A test fills the list, calls pass() and compares takeLog() with the exact lines expected,
 * so the order of calls counts as much as their content. The list and the icons may change between
 * passes, while the brander keeps what it remembers from one pass to the next.
 */
#include "desktop/branding.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;

TEST(AppWindowTitle, RecognisesThePagesTitlesExactly) {
  const struct {
    const char* title;
    bool matches;
  } rows[] = {
      {"Seekwell \u2014 Tarnwick", true},
      {"Seekwell Setup", true},
      {"report.pdf \u2014 Seekwell", true},
      {" \u2014 Seekwell", true},
      {"Seekwell \u2014 Tarnwick ", false},
      {"Seekwell Setup ", false},
      {"seekwell setup", false},
      {"report.pdf \u2014 seekwell", false},
      {"report.pdf - Seekwell", false},
      {"\u2014 Seekwell", false},
      {"Seekwell", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(isAppWindowTitle(row.title), row.matches) << '"' << row.title << '"';
}

TEST(AppWindowClass, OnlyTheBrowsersAppWindowClass) {
  EXPECT_TRUE(isAppWindowClass("Chrome_WidgetWin_1"));
  EXPECT_FALSE(isAppWindowClass("Chrome_WidgetWin_0"));
  EXPECT_FALSE(isAppWindowClass("chrome_widgetwin_1"));
}

// The edge belongs to the slow side: 29999 ms still gives 400 ms, and exactly 30 s gives 3000 ms.
TEST(BrandingPause, QuickForThirtySecondsThenSlow) {
  EXPECT_EQ(brandingPause(0s), 400ms);
  EXPECT_EQ(brandingPause(29999ms), 400ms);
  EXPECT_EQ(brandingPause(30s), 3000ms);
  EXPECT_EQ(brandingPause(1h), 3000ms);
}

constexpr char kAppClass[] = "Chrome_WidgetWin_1";
constexpr char kMainTitle[] = "Seekwell \u2014 Tarnwick";

// Windows in enumeration order, and a log of what the branding did to them.
class FakeWindows final : public WindowSystem {
 public:
  struct Window {
    WindowId id;
    bool visible;
    std::string className;
    std::string title;
  };
  std::vector<Window> windows;
  std::map<int, IconId> icons{{16, 101}, {48, 102}};  // by size; zero fails
  std::vector<std::string> log;

  std::vector<WindowId> topLevelWindows() override {
    std::vector<WindowId> ids;
    for (const Window& w : windows) ids.push_back(w.id);
    return ids;
  }
  bool isVisible(WindowId id) override { return find(id).visible; }
  std::string className(WindowId id) override { return find(id).className; }
  std::string title(WindowId id) override { return find(id).title; }
  void setTaskbarProperties(WindowId id, const std::string& exe) override {
    log.push_back("props " + std::to_string(id) + " " + exe);
  }
  IconId loadAppIcon(int pixels) override {
    log.push_back("load " + std::to_string(pixels));
    // operator[] inserts zero for a size that is not in the map, so an unlisted size also counts
    // as a failed load.
    return icons[pixels];
  }
  void sendIcon(WindowId id, bool big, IconId icon) override {
    log.push_back("icon " + std::to_string(id) + (big ? " big " : " small ") + std::to_string(icon));
  }

  // Leaves the log empty, so the next comparison covers only what happened since this call.
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }

 private:
  Window& find(WindowId id) {
    for (Window& w : windows)
      if (w.id == id) return w;
    // An id outside the list fails the test here instead of getting a made-up answer.
    throw std::logic_error("asked about a window that is not there");
  }
};

using Log = std::vector<std::string>;

TEST(WindowBrander, BrandsVisibleAppWindowsOnceThenOnlyResendsIcons) {
  FakeWindows fake;
  // Window 1 has the wrong title, 2 the wrong class and 3 is hidden, which leaves 4 and 5 to be
  // branded.
  fake.windows = {
      {1, true, kAppClass, "Inbox \u2014 Mail"},         {2, true, "Notepad", kMainTitle},
      {3, false, kAppClass, "Seekwell Setup"},           {4, true, kAppClass, kMainTitle},
      {5, true, kAppClass, "notes.txt \u2014 Seekwell"},
  };
  WindowBrander brander(fake, [] { return std::string("C:\\Seekwell.exe"); });

  brander.pass();
  // Icons are loaded when the first window needs them, after its properties are set; window 5 then
  // reuses 101 and 102 without another load.
  EXPECT_EQ(fake.takeLog(),
            (Log{"props 4 C:\\Seekwell.exe", "load 16", "load 48", "icon 4 small 101", "icon 4 big 102",
                 "props 5 C:\\Seekwell.exe", "icon 5 small 101", "icon 5 big 102"}));

  // The hidden setup window shows up; the browser has put its own icons
  // back on the others.
  fake.windows[2].visible = true;
  brander.pass();
  // Window 3 is new and gets its properties, while 4 and 5 get only their icons again. No load
  // line appears, because the icons from the first pass are kept.
  EXPECT_EQ(fake.takeLog(),
            (Log{"props 3 C:\\Seekwell.exe", "icon 3 small 101", "icon 3 big 102", "icon 4 small 101",
                 "icon 4 big 102", "icon 5 small 101", "icon 5 big 102"}));
}

TEST(WindowBrander, AHandleReusedForANewAppWindowIsNotBrandedAgain) {
  FakeWindows fake;
  fake.windows = {{7, true, kAppClass, "Seekwell Setup"}};
  WindowBrander brander(fake, [] { return std::string("C:\\a.exe"); });
  brander.pass();
  fake.windows.clear();
  // A pass that does not see window 7 must not make the brander forget its id.
  brander.pass();
  fake.windows = {{7, true, kAppClass, kMainTitle}};
  // Drops the lines of the first two passes, so that only the third is compared.
  fake.takeLog();
  brander.pass();
  EXPECT_EQ(fake.takeLog(), (Log{"icon 7 small 101", "icon 7 big 102"}));
}

TEST(WindowBrander, IconsThatFailedToLoad) {
  {
    SCOPED_TRACE("small icon missing: sent as zero on every re-send");
    FakeWindows fake;
    fake.icons[16] = 0;
    fake.windows = {{1, true, kAppClass, kMainTitle}};
    WindowBrander brander(fake, [] { return std::string("x"); });
    brander.pass();
    // While a window is being branded, an icon that is zero is left out, so only the big one is
    // sent.
    EXPECT_EQ(fake.takeLog(), (Log{"props 1 x", "load 16", "load 48", "icon 1 big 102"}));
    brander.pass();
    // The re-send hinges on the big icon alone and then sends both, which is why the small one
    // goes out as zero.
    EXPECT_EQ(fake.takeLog(), (Log{"icon 1 small 0", "icon 1 big 102"}));
  }
  {
    SCOPED_TRACE("large icon missing: no re-send, and the next new window loads both again");
    FakeWindows fake;
    fake.icons[48] = 0;
    fake.windows = {{1, true, kAppClass, kMainTitle}};
    WindowBrander brander(fake, [] { return std::string("x"); });
    brander.pass();
    EXPECT_EQ(fake.takeLog(), (Log{"props 1 x", "load 16", "load 48", "icon 1 small 101"}));
    brander.pass();
    // With no big icon the known window gets nothing at all, not even the small icon that did
    // load.
    EXPECT_EQ(fake.takeLog(), Log{});
    fake.icons[48] = 102;
    fake.windows.push_back({2, true, kAppClass, "Seekwell Setup"});
    brander.pass();
    // Both sizes are loaded again although the small one had succeeded. Window 1 gets nothing in
    // this pass, since its turn came before window 2 caused the load.
    EXPECT_EQ(fake.takeLog(), (Log{"props 2 x", "load 16", "load 48", "icon 2 small 101", "icon 2 big 102"}));
    brander.pass();
    EXPECT_EQ(fake.takeLog(),
              (Log{"icon 1 small 101", "icon 1 big 102", "icon 2 small 101", "icon 2 big 102"}));
  }
}

}  // namespace
