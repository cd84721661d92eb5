#include "files/open_export.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/reply.h"
#include "desktop/open_item.h"
#include "files/export_file.h"
#include "files/requested_path.h"
#include "platform/new_file.h"
#include "platform/paths.h"
#include "platform/user_dirs.h"
#include "platform/utf.h"
#include "search/last_results.h"

namespace {

// More exports than this within one second means something other than
// exports holds the names; the last refusal is then reported.
constexpr int kMaxNameAttempts = 1000;

std::string textMember(const nlohmann::json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t nowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct CreatedExport {
  std::optional<NewFile> file;
  std::string path;
  FileStatus status;
};

CreatedExport createExportFile(const std::string& folder, const LocalTime& at) {
  CreatedExport result;
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    result.path = joinPath({folder, exportFileName(at, attempt)});
    CreatedFile created = NewFile::create(result.path);
    result.status = std::move(created.status);
    if (created.file) result.file.emplace(std::move(*created.file));
    if (!created.exists) break;
  }
  return result;
}

// The byte-order mark first, so that spreadsheet programs read the text as
// UTF-8.
FileStatus writeExport(NewFile& file, const std::vector<Result>& hits) {
  FileStatus status = file.write(kByteOrderMark);
  if (status.ok())
    status = writeExportRecords(hits, [&file](std::string_view bytes) { return file.write(bytes); });
  FileStatus closed = file.close();
  return status.ok() ? closed : status;
}

// The hits the runs of `body` name, or nullopt when they are not
// ascending runs of numbers of `hits`, counted `of`; every hit without runs.
std::optional<std::vector<Result>> chosenHits(const nlohmann::json& body, std::vector<Result> hits) {
  if (!body.is_object() || !body.contains("runs")) return hits;
  const nlohmann::json& runs = body["runs"];
  const auto of = body.find("of");
  if (!runs.is_array() || of == body.end() || !of->is_number_unsigned() || of->get<std::uint64_t>() != hits.size())
    return std::nullopt;
  std::vector<Result> chosen;
  std::uint64_t next = 0;  // the first number a run may start at
  for (const nlohmann::json& run : runs) {
    if (!run.is_array() || run.size() != 2 || !run[0].is_number_unsigned() || !run[1].is_number_unsigned())
      return std::nullopt;
    const std::uint64_t first = run[0].get<std::uint64_t>();
    const std::uint64_t last = run[1].get<std::uint64_t>();
    if (first < next || last < first || last >= hits.size()) return std::nullopt;
    for (std::uint64_t i = first; i <= last; ++i) chosen.push_back(std::move(hits[i]));
    next = last + 1;
  }
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

}  // namespace

void handleOpen(const httplib::Request& req, httplib::Response& res) {
  const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  const std::optional<std::string> requested = requestedPath(body);
  if (!requested) return refuseRequestedPath(res);
  const std::string& path = *requested;
  const std::string mode = body.is_object() ? textMember(body, "mode") : "";
  if (mode == "url") {
    if (path.starts_with("https://")) openItem(path);
  } else if (isAbsolutePath(path)) {
    // The page names only what a search or listing found; a relative path
    // would be looked up against the server's working folder.
    if (mode == "folder") {
      revealItem(path);
    } else {
      openItem(path);
    }
  }
  writeJSON(res, {{"ok", true}});
}

void handleExport(const httplib::Request& req, httplib::Response& res) {
  std::vector<Result> all = lastResultsSnapshot();
  if (all.empty()) {
    writeJSON(res, {{"error", "No results to export"}, {"ok", false}});
    return;
  }
  const std::optional<std::vector<Result>> chosen =
      chosenHits(nlohmann::json::parse(req.body, nullptr, false), std::move(all));
  if (!chosen) {
    writeJSON(res, {{"error", "The rows chosen are not those of the last search; search again"}, {"ok", false}});
    return;
  }
  const std::vector<Result>& hits = *chosen;
  // The current instant always has a local form; the zero time only keeps
  // the name well-formed should the system ever refuse it.
  const LocalTime now = localTime(nowUnixMs()).value_or(LocalTime{});
  CreatedExport created = createExportFile(documentsDir(), now);
  if (!created.file) {
    writeJSON(res, {{"error", created.status.error}, {"ok", false}});
    return;
  }
  if (FileStatus written = writeExport(*created.file, hits); !written.ok()) {
    removeFile(created.path);
    writeJSON(res, {{"error", written.error}, {"ok", false}});
    return;
  }
  revealItem(created.path);
  writeJSON(res, {{"ok", true}, {"path", created.path}});
}
