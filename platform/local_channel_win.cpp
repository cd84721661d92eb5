#include "platform/local_channel.h"

#include "platform/user_only_win.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A client that connects and then says nothing holds its instance no longer.
constexpr DWORD kServerWaitMs = 2000;

std::wstring pipePath(const std::string& name) { return L"\\\\.\\pipe\\" + widen(name); }

// Waits for an overlapped operation started on `h`; cancels it when it does
// not end within `ms`. The bytes moved, or nullopt when it failed.
// A message longer than the buffer given fails too.
std::optional<DWORD> finish(HANDLE h, OVERLAPPED& o, BOOL started, DWORD ms) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
  // Cancelling only asks for an end. The waiting GetOverlappedResult below must still run, because
  // the system may use `o` and the caller's buffer until the operation is over. One that completes
  // just before the cancel still counts as a success.
  if (WaitForSingleObject(o.hEvent, ms) != WAIT_OBJECT_0) CancelIoEx(h, &o);
  DWORD moved = 0;
  if (!GetOverlappedResult(h, &o, &moved, TRUE)) return std::nullopt;
  return moved;
}

// The event and OVERLAPPED of one operation at a time, reused for the next. next() wipes both, so
// it may be called only after the previous operation has ended. The event is manual-reset: a wait
// that sees it signalled does not clear it.
struct Io {
  FileHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED o{};
  OVERLAPPED& next() {
    o = {};
    o.hEvent = event.get();
    ResetEvent(event.get());
    return o;
  }
};

// One whole message, at most kLocalChannelMaxMessage bytes.
std::optional<std::string> readMessage(HANDLE pipe, Io& io, DWORD ms) {
  // The spare byte tells a message of exactly the limit from a longer one.
  std::string message(kLocalChannelMaxMessage + 1, '\0');
  OVERLAPPED& o = io.next();
  const BOOL started = ReadFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &o);
  const std::optional<DWORD> got = finish(pipe, o, started, ms);
  if (!got || *got > kLocalChannelMaxMessage) return std::nullopt;
  message.resize(*got);
  return message;
}

// True only when the whole message went out within `ms`; one over the limit is refused before
// anything is sent.
bool writeMessage(HANDLE pipe, Io& io, const std::string& message, DWORD ms) {
  if (message.size() > kLocalChannelMaxMessage) return false;
  OVERLAPPED& o = io.next();
  const BOOL started = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &o);
  const std::optional<DWORD> put = finish(pipe, o, started, ms);
  return put && *put == message.size();
}

// Each instance of the pipe serves one client at a time on a thread of its
// own; a client connects to whichever instance is free.
class PipeServer final : public LocalChannelServer {
 public:
  PipeServer(std::vector<std::unique_ptr<FileHandle>> instances, Handler handler)
      : instances_(std::move(instances)), handler_(std::move(handler)) {
    for (const auto& pipe : instances_) threads_.emplace_back([this, pipe = pipe->get()] { serve(pipe); });
  }

  ~PipeServer() override {
    SetEvent(stop_.get());
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void serve(HANDLE pipe) {
    Io io;
    for (;;) {
      OVERLAPPED& o = io.next();
      BOOL connected = ConnectNamedPipe(pipe, &o);
      if (!connected && GetLastError() == ERROR_PIPE_CONNECTED) {
        connected = TRUE;
      } else if (!connected && GetLastError() == ERROR_IO_PENDING) {
        const HANDLE waits[] = {o.hEvent, stop_.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
          CancelIoEx(pipe, &o);
          DWORD ignored;
          GetOverlappedResult(pipe, &o, &ignored, TRUE);
          return;
        }
        DWORD ignored;
        connected = GetOverlappedResult(pipe, &o, &ignored, FALSE);
      }
      if (connected) answer(pipe, io);
      DisconnectNamedPipe(pipe);
      if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
    }
  }

  void answer(HANDLE pipe, Io& io) {
    const std::optional<std::string> request = readMessage(pipe, io, kServerWaitMs);
    if (!request || !writeMessage(pipe, io, handler_(*request), kServerWaitMs)) return;
    // Disconnecting drops a reply not yet read: wait for the client to
    // close its end (a read that ends with a broken pipe).
    char spare;
    OVERLAPPED& o = io.next();
    finish(pipe, o, ReadFile(pipe, &spare, 1, nullptr, &o), kServerWaitMs);
  }

  const std::vector<std::unique_ptr<FileHandle>> instances_;
  const Handler handler_;
  FileHandle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<LocalChannelServer> LocalChannelServer::open(const std::string& name, Handler handler,
                                                             std::string& error) {
  // Only this user may open the pipe, and nobody may create another
  // instance of it beside ours.
  UserOnlyDescriptor descriptor(false);
  if (!descriptor.valid()) {
    error = "the user's identity could not be read";
    return nullptr;
  }
  std::vector<std::unique_ptr<FileHandle>> instances;
  DWORD failure = 0;
  for (int i = 0; i < kLocalChannelClientsAtOnce && failure == 0; ++i) {
    // The first instance fails when another process serves the name.
    const DWORD first = i == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0;
    const HANDLE pipe =
        CreateNamedPipeW(pipePath(name).c_str(), PIPE_ACCESS_DUPLEX | first | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                         kLocalChannelClientsAtOnce, static_cast<DWORD>(kLocalChannelMaxMessage),
                         static_cast<DWORD>(kLocalChannelMaxMessage), 0, descriptor.attributes());
    if (pipe == INVALID_HANDLE_VALUE) {
      failure = GetLastError();
    } else {
      instances.push_back(std::make_unique<FileHandle>(pipe));
    }
  }
  if (failure != 0) {
    error = "the pipe could not be created (error " + std::to_string(failure) + ")";
    return nullptr;
  }
  return std::make_unique<PipeServer>(std::move(instances), std::move(handler));
}

std::optional<std::string> askLocalChannel(const std::string& name, const std::string& request, int timeoutMs) {
  // One deadline covers connecting, writing and reading: of 1000 ms, 300 spent on a busy pipe
  // leave 700 for the rest.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Held at 0, since -5 cast to DWORD would become a wait of 4294967291 ms.
    return static_cast<DWORD>(std::max<std::int64_t>(0, ms.count()));
  };
  const std::wstring path = pipePath(name);
  // The server may not impersonate us beyond learning who we are.
  constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  // A successful WaitNamedPipeW reserves nothing: another client may take the pipe first, so the
  // open is tried again in a loop.
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr);
  // Every instance may be busy with a client.
  while (raw == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY && left() > 0 &&
         WaitNamedPipeW(path.c_str(), left()))
    raw = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr);
  FileHandle pipe(raw);
  if (!pipe.valid()) return std::nullopt;
  // A client's handle starts in byte mode; readMessage needs message mode to get one whole message
  // per read.
  DWORD mode = PIPE_READMODE_MESSAGE;
  ULONG serverPid = 0;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr) ||
      !GetNamedPipeServerProcessId(pipe.get(), &serverPid))
    return std::nullopt;
  // Checked before the request is written, so a server of another user, or one whose user cannot
  // be read, never receives it.
  FileHandle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverPid));
  const std::wstring us = userOf(GetCurrentProcess());
  if (!server.valid() || us.empty() || userOf(server.get()) != us) return std::nullopt;
  Io io;
  if (!writeMessage(pipe.get(), io, request, left())) return std::nullopt;
  return readMessage(pipe.get(), io, left());
}
