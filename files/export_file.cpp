/*
 * Turns a list of hits into CSV records and passes them to a caller's sink in pieces. Each record
 * is built whole in one reused string, then copied into a buffer that goes to the sink whenever it
 * fills, so a piece may end in the middle of a record. The first failed status stops the work and
 * goes back to the caller.
 */
#include "files/export_file.h"

#include <algorithm>
#include <cstdio>

#include "files/csv.h"
#include "platform/paths.h"

namespace {

std::string timeField(std::int64_t unixMs) {
  const std::optional<LocalTime> at = localTime(unixMs);
  return at ? exportTimeText(*at) : std::string();
}

// Collects records and hands them on in pieces of at most the buffer's
// size, as a buffered writer does.
class BufferedSink {
 public:
  explicit BufferedSink(const ByteSink& sink) : sink_(sink) { buffer_.reserve(kExportBufferSize); }

  // The buffer is emptied as soon as it is full, so there is room for at least one byte on each
  // turn and the loop ends. With an empty buffer, 5000 bytes send 4096 and leave 904 waiting.
  FileStatus write(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t room = kExportBufferSize - buffer_.size();
      buffer_.append(bytes.substr(0, room));
      bytes.remove_prefix(std::min(room, bytes.size()));
      if (buffer_.size() == kExportBufferSize) {
        if (FileStatus status = flush(); !status.ok()) return status;
      }
    }
    return FileStatus::success();
  }

  FileStatus flush() {
    if (buffer_.empty()) return FileStatus::success();
    FileStatus status = sink_(buffer_);
    // Cleared even after a failure, so a refused piece is not offered again.
    buffer_.clear();
    return status;
  }

 private:
  // Held by reference: the sink must outlive this object.
  const ByteSink& sink_;
  std::string buffer_;
};

}  // namespace

std::string exportFileName(const LocalTime& at, int attempt) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "Seekwell-%04d-%02d-%02d-%02d%02d%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  std::string name = stamp;
  if (attempt > 1) name += " (" + std::to_string(attempt) + ")";
  return name + ".csv";
}

std::string exportTimeText(const LocalTime& at) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", at.year, at.month, at.day, at.hour, at.minute);
  return text;
}

FileStatus writeExportRecords(const std::vector<Result>& hits, const ByteSink& sink) {
  BufferedSink out(sink);
  // Only a search for a text inside files gives its hits a line.
  const bool lines = std::any_of(hits.begin(), hits.end(), [](const Result& hit) { return !hit.Line.empty(); });
  std::vector<std::string> fields = {"Name",     "Folder",  "Full path",      "Size (bytes)",
                                     "Modified", "Created", "Duplicate group"};
  if (lines) fields.emplace_back("First match");
  std::string record;
  appendCsvRecord(record, fields);
  if (FileStatus status = out.write(record); !status.ok()) return status;
  for (const Result& hit : hits) {
    record.clear();
    fields = {formulaSafe(hit.Name), formulaSafe(hit.Dir), formulaSafe(joinPath({hit.Dir, hit.Name})),
              std::to_string(hit.Size), timeField(hit.Modified), timeField(hit.Created),
              hit.Group > 0 ? std::to_string(hit.Group) : std::string()};
    // Depends on the same flag as the header, so a hit without a line still gets an empty field
    // and the columns match.
    if (lines) fields.push_back(formulaSafe(hit.Line));
    appendCsvRecord(record, fields);
    if (FileStatus status = out.write(record); !status.ok()) return status;
  }
  // Sends the last partial piece, up to 4095 bytes, which would otherwise be lost; its failure
  // counts too.
  return out.flush();
}
