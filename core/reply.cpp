/*
 * Fills in complete replies and frames event-stream messages. send encodes its value for
 * sendEncoded, which goes through sendWith to write; comment calls write directly. They share
 * failed_, which is never reset: after one failure, later frames are dropped.
 */
#include "core/reply.h"

#include "core/json_writer.h"

void writeJSON(httplib::Response& res, const nlohmann::json& value) {
  std::string body = toJson(value);
  body += '\n';
  res.status = 200;
  res.set_content(std::move(body), "application/json");
}

void replyText(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  std::string body(message);
  body += '\n';
  res.set_content(std::move(body), "text/plain; charset=utf-8");
}

void EventStream::sendEncoded(std::string_view name, std::string_view json) {
  // The lambda runs before sendWith returns, so the captured view need not own its text.
  sendWith(name, [json](std::string& out) { out += json; });
}

void EventStream::send(std::string_view name, const nlohmann::json& value) {
  sendEncoded(name, toJson(value));
}

void EventStream::comment(std::string_view text) {
  std::string frame(": ");
  frame += text;
  frame += "\n\n";
  write(frame);
}

bool EventStream::clientGone() {
  // The socket is asked only until the first failure.
  if (!failed_ && !sink_.is_writable()) failed_ = true;
  return failed_;
}

void EventStream::write(const std::string& frame) {
  if (failed_) return;
  // The sink hands each chunk straight to the socket, so nothing waits in
  // a buffer that would need flushing.
  if (!sink_.write(frame.data(), frame.size())) failed_ = true;
}
