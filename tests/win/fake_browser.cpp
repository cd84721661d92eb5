// Stand-in for the browser in Wine tests. It records the command line it was
// started with (args.txt beside the executable), then, unless SK_FAKE_OPEN_PAGE
// is 0, behaves like an app window of the page: it reads the launch file whose
// file: address it was given and follows the file's refresh to the page, whose
// fragment carries the token; it opens the liveness stream, waits for the
// server's greeting and keeps the connection for SK_FAKE_HOLD_MS milliseconds
// (default 2000) before going away, or until the server closes it: a program
// ended by its test frees the stand-in too.
//
// args.txt: one argument per line (UTF-8), then "end"; then "page <address>"
// where the refresh leads, "alive" once the greeting arrived and "closed"
// once it let go, or "error: ..." on failure (exit code 1).

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <optional>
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
  std::string path;   // the page's path, asked for as a browser would
  std::string token;  // from the page address's fragment
};

// The native path of a file: address ("file:///C:/a%20b/c" is C:\a b\c),
// or empty when `url` is not one.
std::wstring path_of_file_url(std::string_view url) {
  constexpr std::string_view scheme = "file:///";
  if (!url.starts_with(scheme)) return {};
  url.remove_prefix(scheme.size());
  std::string bytes;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      const char hex[3] = {url[i + 1], url[i + 2], '\0'};
      bytes += char(std::strtol(hex, nullptr, 16));
      i += 2;
    } else {
      bytes += url[i] == '/' ? '\\' : url[i];
    }
  }
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), w.data(), n);
  return w;
}

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(h);
  return text;
}

// The address a launch file's refresh leads to.
std::string refresh_of(const std::string& page) {
  constexpr std::string_view refresh = "<meta http-equiv=\"refresh\" content=\"0; url=";
  size_t at = page.find(refresh);
  if (at == std::string::npos) return {};
  at += refresh.size();
  size_t end = page.find('"', at);
  return end == std::string::npos ? std::string() : page.substr(at, end - at);
}

// Accepts exactly http://127.0.0.1:PORT/PATH#t=TOKEN, the form of the page
// address a launch file leads to.
bool parse_page_url(std::string_view url, Target& out) {
  constexpr std::string_view origin = "http://127.0.0.1:";
  if (!url.starts_with(origin)) return false;
  url.remove_prefix(origin.size());
  unsigned long port = 0;
  size_t i = 0;
  for (; i < url.size() && url[i] >= '0' && url[i] <= '9' && port <= 65535; ++i)
    port = port * 10 + unsigned(url[i] - '0');
  if (i == 0 || port == 0 || port > 65535 || i == url.size() || url[i] != '/') return false;
  out.port = static_cast<unsigned short>(port);
  const size_t fragment = url.find("#t=");
  if (fragment == std::string_view::npos || fragment + 3 == url.size()) return false;
  out.path = std::string(url.substr(i, fragment - i));
  out.token = std::string(url.substr(fragment + 3));
  return true;
}

// A connected socket to the program, or INVALID_SOCKET with the failure
// recorded.
SOCKET connect_to(unsigned short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    fail("socket failed: " + std::to_string(WSAGetLastError()));
    return s;
  }
  // A test must never hang on a server that does not answer.
  DWORD timeout_ms = 15000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    fail("connect to port " + std::to_string(port) + " failed: " + std::to_string(WSAGetLastError()));
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Sends a GET for `target` and reads until `until` has arrived; false with
// the failure recorded.
bool exchange(SOCKET s, unsigned short port, const std::string& target, std::string_view until,
              std::string& received) {
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    int n = send(s, request.data() + sent, int(request.size() - sent), 0);
    if (n <= 0) {
      fail("send failed: " + std::to_string(WSAGetLastError()));
      return false;
    }
    sent += size_t(n);
  }
  char buf[4096];
  while (received.find(until) == std::string::npos) {
    int n = recv(s, buf, sizeof buf, 0);
    if (n == 0) {
      fail("connection closed before the reply was complete");
      return false;
    }
    if (n < 0) {
      fail("recv failed: " + std::to_string(WSAGetLastError()));
      return false;
    }
    received.append(buf, size_t(n));
  }
  return true;
}

// Follows the launch file to the page: reads it, records where its refresh
// leads and loads that page as a browser would.
bool follow_launch(const std::string& app, Target& target) {
  const std::wstring file = path_of_file_url(app);
  if (file.empty()) {
    fail("unexpected --app address: " + app);
    return false;
  }
  const std::optional<std::string> text = read_file(file);
  if (!text) {
    fail("cannot read the launch file " + app);
    return false;
  }
  const std::string page = refresh_of(*text);
  if (!parse_page_url(page, target)) {
    fail("the launch file leads to " + page);
    return false;
  }
  SOCKET s = connect_to(target.port);
  if (s == INVALID_SOCKET) return false;
  std::string head;
  bool ok = exchange(s, target.port, target.path, "\r\n\r\n", head);
  closesocket(s);
  if (!ok) return false;
  if (!head.starts_with("HTTP/1.1 200 ")) {
    fail("the page answered " + head.substr(0, 12));
    return false;
  }
  return write_log("page " + page + "\n", false);
}

bool opens_page() {
  wchar_t buf[8];
  DWORD n = GetEnvironmentVariableW(L"SK_FAKE_OPEN_PAGE", buf, 8);
  return !(n == 1 && buf[0] == L'0');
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
  SOCKET s = connect_to(target.port);
  if (s == INVALID_SOCKET) return 1;
  std::string received;
  if (!exchange(s, target.port, "/api/alive?t=" + target.token, ": hi\n\n", received)) return 1;
  if (!write_log("alive\n", false)) return 1;

  // Reads the pings as a page would, so the hold ends with the server.
  const ULONGLONG end = GetTickCount64() + hold_ms();
  char buf[256];
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    const ULONGLONG left = end - now;
    timeval wait{long(left / 1000), long(left % 1000 * 1000)};
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready < 0 || (ready > 0 && recv(s, buf, sizeof buf, 0) <= 0)) break;
  }
  closesocket(s);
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
  if (!opens_page()) return 0;
  Target target;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fail("WSAStartup failed");
  int status = follow_launch(app, target) ? run_alive(target) : 1;
  WSACleanup();
  return status;
}
