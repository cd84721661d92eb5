/*
 * Encodes JSON by appending to a caller's string, so nested values and records built by hand share
 * one buffer. toJson starts with an empty string and hands it to appendJson, which recurses
 * through arrays and objects and passes strings and object keys to appendJsonString. That function
 * copies runs of plain bytes in bulk and slows down only at a byte that needs an escape or
 * decoding. Nothing is kept between calls, so threads can encode at once into different strings.
 */
#include "core/json_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/utf.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

// Characters that never need attention; the common case runs through
// them in bulk.
bool isPlain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' &&
         c != '>' && c != '&';
}

// isPlain for eight bytes at once: names and paths are mostly plain, and
// a byte at a time was the writer's main cost on large result lists.
bool allPlain(const char* bytes) {
  // Multiplying by kOnes copies a byte into all eight places: 0x20 * kOnes is 0x2020202020202020.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t w;
  // Copied because `bytes` may have any alignment. Eight bytes are read, so the caller must check
  // that as many remain.
  std::memcpy(&w, bytes, sizeof w);
  // With no high bit set, a byte below n makes (w - n) borrow into its own
  // high bit; a zero byte after XOR marks a byte equal to c.
  const auto anyBelow = [w](unsigned char n) { return ((w - n * kOnes) & ~w & kHigh) != 0; };
  // A matching byte XORs to 0x00, and subtracting 1 turns it into 0xFF with its high bit set. The
  // borrow may also mark the byte above, but only after a real match, so the yes or no stays
  // right.
  const auto anyEqual = [w](unsigned char c) {
    const std::uint64_t x = w ^ (c * kOnes);
    return ((x - kOnes) & ~x & kHigh) != 0;
  };
  return !(w & kHigh) && !anyBelow(0x20) && !anyEqual('"') && !anyEqual('\\') && !anyEqual('<') &&
         !anyEqual('>') && !anyEqual('&');
}

template <typename Number>
void appendNumber(std::string& out, Number n) {
  char buf[32];
  // 32 bytes are enough: a 64-bit integer takes at most 20 characters and a double in shortest
  // round-trip form 24.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view text) {
  bool exact = true;
  out += '"';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t run = pos;
    while (run + 8 <= text.size() && allPlain(text.data() + run)) run += 8;
    while (run < text.size() && isPlain(static_cast<unsigned char>(text[run]))) ++run;
    // Here `run` is the first byte that needs attention, or the end. The run is empty when two
    // such bytes are adjacent.
    out.append(text, pos, run - pos);
    pos = run;
    if (pos >= text.size()) break;

    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        // Reached by '<', '>', '&' and the control characters without a short escape.
        default: appendUnicodeEscape(out, c);
      }
      ++pos;
      continue;
    }
    size_t length = 1;
    const char32_t cp = decodeUtf8(text, pos, length);
    // The text goes on after a bad sequence, so the output is still a closed string; only `exact`
    // remembers the loss.
    if (cp == kInvalidCodePoint) {
      out += "\\ufffd";
      exact = false;
    } else if (cp == 0x2028 || cp == 0x2029) {
      appendUnicodeEscape(out, cp);
    } else {
      out.append(text, pos, length);
    }
    pos += length;
  }
  out += '"';
  return exact;
}

void appendJson(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      break;
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Type::number_integer:
      appendNumber(out, value.get<std::int64_t>());
      break;
    case Type::number_unsigned:
      appendNumber(out, value.get<std::uint64_t>());
      break;
    case Type::number_float:
      appendNumber(out, value.get<double>());
      break;
    case Type::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      break;
    case Type::binary:
      out += "null";
      break;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      break;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        appendJson(out, item);
      }
      out += '}';
      break;
    }
  }
}

std::string toJson(const nlohmann::json& value) {
  std::string out;
  appendJson(out, value);
  return out;
}
