/*
 * Turns bytes into base64 text and back, three bytes to four characters; the decoder refuses
 * spellings the encoder would not have written.
 */
#include "core/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for; -1 for one outside the alphabet.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64Text(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const auto at = [&](size_t k) { return k < left ? static_cast<unsigned char>(bytes[i + k]) : 0u; };
    // Bytes past the end count as 0: "M" (0x4D) alone gives the group 0x4D0000, whose first
    // sextets 19 and 16 make "TQ==".
    const unsigned group = (at(0) << 16) | (at(1) << 8) | at(2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding only ends the text: "xx==" or "xxx=".
    const size_t pad = last && text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    unsigned group = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Only the padding places skip sextet, so a "=" anywhere else yields -1 and is refused.
      const int bits = k < 4 - pad ? sextet(text[i + k]) : 0;
      if (bits < 0) return std::nullopt;
      group = (group << 6) | static_cast<unsigned>(bits);
    }
    // With two pads only the top 8 of the 24 bits form a byte: "TR==" gives 0x4D1000, whose low 16
    // bits are not 0, so it is refused.
    if ((pad == 2 && (group & 0xFFFF) != 0) || (pad == 1 && (group & 0xFF) != 0)) return std::nullopt;
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}
