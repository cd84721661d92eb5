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

// As many hops as the Linux build's libcurl follows.
constexpr int kMaxRedirects = 10;

// WinHTTP has time-outs per step only; giving each step what is left of
// the overall time keeps every step of one hop inside it.
bool limitToRemaining(HINTERNET request, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  DWORD ms = static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF));
  // Bounds headers that arrive a few bytes at a time; a system that does
  // not know the option still has the per-step limits.
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
  const int step = static_cast<int>(ms);
  return WinHttpSetTimeouts(request, step, step, step, step);
}

// An address taken apart for WinHTTP.
struct Address {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // the path with its query
  std::wstring origin;  // the scheme, host and port, as written
};

std::optional<Address> parseAddress(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) return std::nullopt;
  Address address;
  address.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  // The path and the query lie side by side in the address.
  address.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (address.target.empty()) address.target = L"/";
  address.origin = url.substr(0, static_cast<size_t>(parts.lpszUrlPath - url.c_str()));
  return address;
}

// The address a Location header leads to, read against the address that
// answered with it.
std::wstring resolveLocation(const Address& from, std::wstring location) {
  location = location.substr(0, location.find(L'#'));
  const size_t colon = location.find(L':');
  if (colon != std::wstring::npos && colon < location.find_first_of(L"/?")) return location;
  if (location.starts_with(L"//")) return (from.https ? L"https:" : L"http:") + location;
  if (location.starts_with(L"/")) return from.origin + location;
  const std::wstring path = from.target.substr(0, from.target.find(L'?'));
  if (location.starts_with(L"?")) return from.origin + path + location;
  return from.origin + path.substr(0, path.rfind(L'/') + 1) + location;
}

DWORD statusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return 0;
  return status;
}

std::optional<std::wstring> locationHeader(HINTERNET request) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                      &bytes, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, value.data(),
                           &bytes, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

bool isRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> readBody(HINTERNET req, Clock::time_point deadline, size_t maxBody) {
  std::string body;
  while (body.size() < maxBody) {
    DWORD available = 0;
    if (!limitToRemaining(req, deadline) || !WinHttpQueryDataAvailable(req, &available)) return std::nullopt;
    if (available == 0) break;
    const size_t offset = body.size();
    body.resize(offset + std::min<size_t>(available, maxBody - offset));
    DWORD got = 0;
    if (!WinHttpReadData(req, body.data() + offset, static_cast<DWORD>(body.size() - offset), &got)) {
      return std::nullopt;
    }
    body.resize(offset + got);
  }
  return body;
}

}  // namespace

// Redirects are followed here, one request per hop, rather than inside
// WinHTTP: a redirect it follows by itself happens within one receive
// step and starts that step's time-outs afresh for every hop, so a chain
// of slow hops could outlast the overall deadline. Here each hop's steps
// get only what is left of it.
std::optional<std::string> httpGet(const HttpGetRequest& request) {
  const Clock::time_point deadline = Clock::now() + request.timeout;
  std::optional<Address> address = parseAddress(widen(request.url));
  if (!address) return std::nullopt;

  InternetHandle session(WinHttpOpen(widen(request.userAgent).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  for (int hop = 0;; ++hop) {
    InternetHandle connection(WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
    if (!connection) return std::nullopt;
    InternetHandle handle(WinHttpOpenRequest(connection.get(), L"GET", address->target.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             address->https ? WINHTTP_FLAG_SECURE : 0));
    HINTERNET req = handle.get();
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!req || !WinHttpSetOption(req, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) ||
        !limitToRemaining(req, deadline))
      return std::nullopt;
    if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return std::nullopt;
    }
    if (!limitToRemaining(req, deadline) || !WinHttpReceiveResponse(req, nullptr)) return std::nullopt;

    const std::optional<std::wstring> location =
        isRedirect(statusCode(req)) ? locationHeader(req) : std::nullopt;
    if (!location) return readBody(req, deadline, request.maxBody);
    if (hop == kMaxRedirects) return std::nullopt;
    const bool wasHttps = address->https;
    address = parseAddress(resolveLocation(*address, *location));
    // A feed asked for over HTTPS is never taken from plain HTTP.
    if (!address || (wasHttps && !address->https)) return std::nullopt;
  }
}
