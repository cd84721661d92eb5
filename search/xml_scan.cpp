/*
 * Cuts the input from left to right into text runs, special sections and tags, and reports tags
 * and text to the handler as it meets them, so no tree is built. Names and attributes are views
 * into the input, so a tag is usable only while that input lives. Attribute text stays raw until
 * asked for: each lookup parses it again from the start.
 */
#include "search/xml_scan.h"

#include "platform/html_entities.h"

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void decodeInto(std::string_view raw, XmlHandler& handler) {
  forEachDecodedPiece(raw, [&handler](std::string_view piece) {
    handler.text(piece);
    return true;
  });
}

// The end of the tag that starts at `lt` (the position of its ">"), reading
// past a ">" inside a quoted attribute value; npos when the input ends first.
size_t tagEnd(std::string_view xml, size_t lt) {
  // Holds the character that opened the current value, so the other kind of quote inside it closes
  // nothing; 0 outside a value.
  char quote = 0;
  for (size_t at = lt + 1; at < xml.size(); ++at) {
    const char c = xml[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at;
    }
  }
  return std::string_view::npos;
}

XmlTag parseTag(std::string_view inside) {
  XmlTag tag;
  if (inside.starts_with('/')) {
    tag.closing = true;
    inside.remove_prefix(1);
  }
  if (inside.ends_with('/')) {
    tag.empty = true;
    inside.remove_suffix(1);
  }
  size_t nameEnd = 0;
  while (nameEnd < inside.size() && !isXmlSpace(inside[nameEnd])) ++nameEnd;
  tag.name = inside.substr(0, nameEnd);
  tag.attributes = inside.substr(nameEnd);
  return tag;
}

}  // namespace

std::string_view XmlTag::localName() const {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string> XmlTag::attribute(std::string_view qualifiedName) const {
  size_t at = 0;
  while (at < attributes.size()) {
    while (at < attributes.size() && isXmlSpace(attributes[at])) ++at;
    const size_t nameStart = at;
    while (at < attributes.size() && attributes[at] != '=' && !isXmlSpace(attributes[at])) ++at;
    const std::string_view name = attributes.substr(nameStart, at - nameStart);
    while (at < attributes.size() && isXmlSpace(attributes[at])) ++at;
    // A name without "=" is passed over: in a b="1" the scan stands at b here and takes it as the
    // next name.
    if (at >= attributes.size() || attributes[at] != '=') {
      if (at == nameStart) ++at;
      continue;
    }
    ++at;
    while (at < attributes.size() && isXmlSpace(attributes[at])) ++at;
    if (at >= attributes.size()) break;
    const char quote = attributes[at];
    if (quote != '"' && quote != '\'') continue;
    const size_t close = attributes.find(quote, at + 1);
    if (close == std::string_view::npos) break;
    const std::string_view raw = attributes.substr(at + 1, close - at - 1);
    // Moves past the closing quote before the names are compared, so text inside another
    // attribute's value is never taken for a name.
    at = close + 1;
    if (name != qualifiedName) continue;
    std::string value;
    forEachDecodedPiece(raw, [&value](std::string_view piece) {
      value += piece;
      return true;
    });
    return value;
  }
  return std::nullopt;
}

void scanXml(std::string_view xml, XmlHandler& handler) {
  // Tried in order, and the first match wins: "<!" must stay last, since comments and CDATA
  // sections begin with it too.
  static constexpr struct {
    std::string_view open, close;
    bool isText;
  } kSpecial[] = {
      {"<!--", "-->", false}, {"<![CDATA[", "]]>", true}, {"<?", "?>", false}, {"<!", ">", false}};
  size_t at = 0;
  while (at < xml.size()) {
    size_t lt = xml.find('<', at);
    // A "<" that cannot start markup (as in "a < b") is kept as text.
    while (lt != std::string_view::npos && lt + 1 < xml.size() && isXmlSpace(xml[lt + 1]))
      lt = xml.find('<', lt + 1);
    if (lt == std::string_view::npos) lt = xml.size();
    if (lt > at) decodeInto(xml.substr(at, lt - at), handler);
    if (lt >= xml.size()) return;
    const std::string_view rest = xml.substr(lt);
    bool special = false;
    for (const auto& kind : kSpecial) {
      if (!rest.starts_with(kind.open)) continue;
      // Searched for after the opener, so that "<!-->" is not closed by its own dashes.
      const size_t end = rest.find(kind.close, kind.open.size());
      if (end == std::string_view::npos) return;
      if (kind.isText && end > kind.open.size())
        handler.text(rest.substr(kind.open.size(), end - kind.open.size()));
      // `end` counts from `lt`: for "a<!--b-->c" this gives 1 + 5 + 3 = 9, the position of c.
      at = lt + end + kind.close.size();
      special = true;
      break;
    }
    if (special) continue;
    const size_t gt = tagEnd(xml, lt);
    if (gt == std::string_view::npos) return;
    const XmlTag tag = parseTag(xml.substr(lt + 1, gt - lt - 1));
    if (!tag.name.empty()) handler.tag(tag);
    at = gt + 1;
  }
}
