/*
 * Writes a small redirect page for the browser and deletes it again later. create() prepares the
 * folder, writes and closes a randomly named file, then gives one shared reference to the caller
 * and one to a detached timer thread. Whichever of remove() and the timer comes first deletes the
 * file, and removed_, guarded by mutex_, makes the other a no-op. Files that outlived their
 * process are found by name and age instead.
 */
#include "desktop/launch_file.h"

#include <optional>
#include <thread>

#include "core/locations.h"
#include "core/random_token.h"
#include "platform/dirlist.h"
#include "platform/new_file.h"
#include "platform/paths.h"

namespace {

constexpr std::string_view kPrefix = "launch-";
constexpr std::string_view kSuffix = ".html";

bool isLaunchFileName(std::string_view name) {
  // The strict comparison asks for at least one character between the two parts: "launch-.html",
  // at 7 + 5 = 12 characters, does not count.
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

// Makes text fit inside a double-quoted HTML attribute. Each input character is looked at once, so
// "a&b" becomes "a&amp;b" and the added ampersand is not escaped again.
std::string attributeText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string launchFolder() { return configPath("launch"); }

std::string launchFileText(std::string_view pageUrl) {
  // A refresh rather than a script: it needs nothing enabled, and the
  // browser puts the address in place of the file in the window's history.
  // No referrer is sent, so the file's name stays with the browser.
  return "<!doctype html>\n<html lang=\"en\">\n<meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         attributeText(pageUrl) + "\">\n<title>Seekwell</title>\n</html>\n";
}

void removeStaleLaunchFiles(const std::string& folder, std::chrono::milliseconds maxAge) {
  const std::unique_ptr<DirListing> listing = DirListing::open(folder);
  if (!listing) return;
  const std::int64_t now = nowMs();
  for (size_t i = 0; i < listing->entries().size(); ++i) {
    const DirEntry& entry = listing->entries()[i];
    FileInfo info;
    if (!isLaunchFileName(entry.name) || !listing->entryInfo(i, info) || !info.isRegular) continue;
    // With a maxAge of 60000, a file changed 60000 ms ago goes and one changed 59999 ms ago stays.
    // A modification time in the future gives a negative age, so with such a maxAge that file
    // stays too.
    if (now - info.modifiedMs >= maxAge.count()) removeFile(joinPath({folder, entry.name}));
  }
}

std::shared_ptr<LaunchFile> LaunchFile::create(const std::string& folder, std::string_view pageUrl,
                                               std::chrono::milliseconds lifetime, std::string& error) {
  if (FileStatus status = makeUserOnlyFolder(folder); !status.ok()) {
    error = status.error;
    return nullptr;
  }
  const std::optional<std::string> name = makeRandomToken();
  if (!name) {
    error = "the system's secure random source failed";
    return nullptr;
  }
  const std::string path = joinPath({folder, std::string(kPrefix) + *name + std::string(kSuffix)});
  CreatedFile created = NewFile::create(path, FileAccess::userOnly);
  if (!created.file) {
    error = created.status.error;
    return nullptr;
  }
  FileStatus status = created.file->write(launchFileText(pageUrl));
  if (status.ok()) status = created.file->close();
  // Removing it needs it closed on Windows.
  created.file.reset();
  // Reached after a failed write or a failed close; either may leave a partial file, which is
  // deleted before the error is returned.
  if (!status.ok()) {
    removeFile(path);
    error = status.error;
    return nullptr;
  }
  std::shared_ptr<LaunchFile> file(new LaunchFile(path));
  // The thread's own reference keeps the mutex and condition variable alive for the wait, even if
  // the caller drops its pointer early. Dropping that pointer therefore does not remove the file.
  std::thread([file, lifetime] { file->removeAfter(lifetime); }).detach();
  return file;
}

void LaunchFile::remove() {
  {
    std::lock_guard lock(mutex_);
    if (removed_) return;
    removed_ = true;
    removeFile(path_);
  }
  cv_.notify_all();
}

void LaunchFile::removeAfter(std::chrono::milliseconds lifetime) {
  {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a remove() that ran before the wait began. The
    // lock must be released before the remove() below, which takes the same non-recursive mutex.
    if (cv_.wait_for(lock, lifetime, [this] { return removed_; })) return;
  }
  remove();
}
