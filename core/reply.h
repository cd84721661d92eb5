// The reply forms every API handler shares: a JSON reply, a plain-text
// error reply and an event stream.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Writes one complete JSON reply (status 200, "application/json", the
// value encoded by the server's JSON rules and one line feed).
void writeJSON(httplib::Response& res, const nlohmann::json& value);

// Writes a plain-text error reply: the status, then the message and one
// line feed, as "text/plain; charset=utf-8" that browsers must not sniff.
void replyText(httplib::Response& res, int status, std::string_view message);

// Writer for one event stream, owned by the thread that serves its request.
// Every event and comment leaves at once; write errors are not reported,
// the stream's owner learns of a departed client from clientGone().
class EventStream {
 public:
  explicit EventStream(httplib::DataSink& sink) : sink_(sink) {}

  // "event: <name>\ndata: <json>\n\n".
  void send(std::string_view name, const nlohmann::json& value);
  // The same with the JSON already encoded (hot paths build it themselves).
  void sendEncoded(std::string_view name, std::string_view json);
  // The same with the JSON appended by writeJson(std::string&) straight
  // into the outgoing frame, whose buffer serves every event of the
  // stream: the hot path then copies and allocates nothing per event.
  template <typename WriteJson>
  void sendWith(std::string_view name, WriteJson writeJson) {
    frame_.clear();
    frame_ += "event: ";
    frame_ += name;
    frame_ += "\ndata: ";
    writeJson(frame_);
    frame_ += "\n\n";
    write(frame_);
  }

  // ": <text>\n\n", ignored by clients; keeps the connection in use.
  void comment(std::string_view text);

  // True once the client has closed its connection or a write failed; a
  // client that reads nothing for the server's stalled-write time-out fails
  // the write, so its stream ends too (and a search stream cancels its
  // search). Peeks at the socket, so it notices a close even while nothing
  // is sent; while the socket cannot take more, it waits up to that
  // time-out.
  bool clientGone();

 private:
  void write(const std::string& frame);

  httplib::DataSink& sink_;
  bool failed_ = false;
  std::string frame_;  // the event being sent
};

// Sets the event-stream headers and runs the body once the headers are
// sent. The body gets the stream and returns when the stream is over.
template <typename Body>
void startEventStream(httplib::Response& res, Body body) {
  res.set_header("Cache-Control", "no-cache");
  res.set_chunked_content_provider(
      "text/event-stream", [body](size_t, httplib::DataSink& sink) mutable {
        EventStream stream(sink);
        body(stream);
        sink.done();
        return true;
      });
}
