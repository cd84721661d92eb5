// Stand-in for the browser in Wine tests. It records the command line it was
// started with (args.txt beside the executable), then behaves like an app
// window of the page: it opens the liveness stream, waits for the server's
// greeting and keeps the connection for SK_FAKE_HOLD_MS milliseconds
// (default 2000) before going away.
//
// args.txt: one argument per line (UTF-8), then "end"; then "alive" once the
// greeting arrived and "closed" once it let go, or "error: ..." on failure
// (exit code 1).

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::wstring g_log_path;

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

bool write_log(const std::string& text, bool truncate) {
  HANDLE h = CreateFileW(g_log_path.c_str(), truncate ? GENERIC_WRITE : FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) &&
            written == text.size();
  CloseHandle(h);
  return ok;
}

int fail(const std::string& why) {
  write_log("error: " + why + "\n", false);
  return 1;
}

struct Target {
  unsigned short port = 0;
  std::string token;
};

// Accepts exactly http://127.0.0.1:PORT/PATH?...t=TOKEN..., the form of the
// address the program hands to the browser.
bool parse_app_url(std::string_view url, Target& out) {
  constexpr std::string_view origin = "http://127.0.0.1:";
  if (!url.starts_with(origin)) return false;
  url.remove_prefix(origin.size());
  unsigned long port = 0;
  size_t i = 0;
  for (; i < url.size() && url[i] >= '0' && url[i] <= '9' && port <= 65535; ++i)
    port = port * 10 + unsigned(url[i] - '0');
  if (i == 0 || port == 0 || port > 65535 || i == url.size() || url[i] != '/') return false;
  out.port = static_cast<unsigned short>(port);

  size_t q = url.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = url.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (pair.starts_with("t=")) {
      out.token = std::string(pair.substr(2));
      return !out.token.empty();
    }
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
  }
  return false;
}

unsigned long hold_ms() {
  wchar_t buf[32];
  DWORD n = GetEnvironmentVariableW(L"SK_FAKE_HOLD_MS", buf, 32);
  if (n == 0 || n >= 32) return 2000;
  wchar_t* end = nullptr;
  unsigned long v = std::wcstoul(buf, &end, 10);
  return (end == buf || *end != L'\0') ? 2000 : v;
}

int run_alive(const Target& target) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fail("WSAStartup failed");

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return fail("socket failed: " + std::to_string(WSAGetLastError()));
  // A test must never hang on a server that does not answer.
  DWORD timeout_ms = 15000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
             sizeof timeout_ms);

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(target.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail("connect to port " + std::to_string(target.port) +
                " failed: " + std::to_string(WSAGetLastError()));

  std::string host = "127.0.0.1:" + std::to_string(target.port);
  std::string request = "GET /api/alive?t=" + target.token + " HTTP/1.1\r\nHost: " + host +
                        "\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    int n = send(s, request.data() + sent, int(request.size() - sent), 0);
    if (n <= 0) return fail("send failed: " + std::to_string(WSAGetLastError()));
    sent += size_t(n);
  }

  std::string received;
  char buf[4096];
  while (received.find(": hi\n\n") == std::string::npos) {
    int n = recv(s, buf, sizeof buf, 0);
    if (n == 0) return fail("connection closed before the greeting");
    if (n < 0) return fail("recv failed: " + std::to_string(WSAGetLastError()));
    received.append(buf, size_t(n));
  }
  if (!write_log("alive\n", false)) return 1;

  Sleep(hold_ms());
  closesocket(s);
  WSACleanup();
  return write_log("closed\n", false) ? 0 : 1;
}

}  // namespace

int wmain() {
  std::vector<wchar_t> exe(32768);
  DWORD len = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
  if (len == 0 || len >= exe.size()) return 1;
  std::wstring dir(exe.data(), len);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  g_log_path = dir + L"args.txt";

  // argv from the C runtime would hide how the command line was quoted;
  // CommandLineToArgvW splits it the way a real browser does.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 1;
  std::string lines;
  std::string app;
  for (int i = 1; i < argc; ++i) {
    std::string arg = utf8(argv[i]);
    if (app.empty() && arg.starts_with("--app=")) app = arg.substr(6);
    lines += arg + "\n";
  }
  LocalFree(argv);
  if (!write_log(lines + "end\n", true)) return 1;

  if (app.empty()) return fail("no --app= argument");
  Target target;
  if (!parse_app_url(app, target)) return fail("unexpected --app address: " + app);
  return run_alive(target);
}
