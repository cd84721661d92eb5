// A forgiving single-pass scanner over XML for pulling text out of office
// documents: it reports tags and decoded character data, skips comments,
// processing instructions and declarations, and never expands entities a
// document declares itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One start, end or empty-element tag as written.
struct XmlTag {
  std::string_view name;        // qualified, as written: "w:p"
  std::string_view attributes;  // the raw text between the name and the tag's end
  bool closing = false;         // "</w:p>"
  bool empty = false;           // "<w:p/>"

  // The name without its namespace prefix: "p" for "w:p".
  std::string_view localName() const;

  // The decoded value of the attribute with this qualified name; nullopt
  // when the tag has none.
  std::optional<std::string> attribute(std::string_view qualifiedName) const;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void tag(const XmlTag& tag) = 0;
  // Character data with its references decoded (HTML's named references,
  // the XML five among them, and numeric ones), or a CDATA section's
  // content as it stands; one stretch may arrive in several pieces.
  virtual void text(std::string_view piece) = 0;
};

// Hands the document's tags and text to `handler` in order. Markup cut off
// by the end of the input ends the scan; a "<" that starts no markup is
// text.
void scanXml(std::string_view xml, XmlHandler& handler);
