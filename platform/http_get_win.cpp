#include "platform/http_get.h"

#include <algorithm>
#include <memory>

#include "platform/win.h"

// After win.h: WinHTTP's header needs the Windows types.
#include <winhttp.h>

namespace {

struct InternetClose {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetClose>;

using Clock = std::chrono::steady_clock;

// WinHTTP has time-outs per step only; giving each step what is left of
// the overall time keeps the whole request inside it.
bool limitToRemaining(HINTERNET request, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  const int ms = static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
  return WinHttpSetTimeouts(request, ms, ms, ms, ms);
}

}  // namespace

std::optional<std::string> httpGet(const HttpGetRequest& request) {
  const Clock::time_point deadline = Clock::now() + request.timeout;
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) return std::nullopt;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The path and the query lie side by side in the address.
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  InternetHandle session(WinHttpOpen(widen(request.userAgent).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return std::nullopt;
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  InternetHandle handle(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  HINTERNET req = handle.get();
  if (!req || !limitToRemaining(req, deadline)) return std::nullopt;
  if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return std::nullopt;
  }
  if (!limitToRemaining(req, deadline) || !WinHttpReceiveResponse(req, nullptr)) return std::nullopt;

  std::string body;
  while (body.size() < request.maxBody) {
    DWORD available = 0;
    if (!limitToRemaining(req, deadline) || !WinHttpQueryDataAvailable(req, &available)) return std::nullopt;
    if (available == 0) break;
    const size_t offset = body.size();
    body.resize(offset + std::min<size_t>(available, request.maxBody - offset));
    DWORD got = 0;
    if (!WinHttpReadData(req, body.data() + offset, static_cast<DWORD>(body.size() - offset), &got)) {
      return std::nullopt;
    }
    body.resize(offset + got);
  }
  return body;
}
