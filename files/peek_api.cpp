/*
 * Answers a preview request by trying the plain-text extensions first, then the office documents,
 * and reporting "none" for the rest. The extracts are made by peekTextFile and peekDocument; the
 * code here only words their outcomes as JSON. The list of extensions given to the page comes from
 * the same tables of extensions, so a new plain-text extension reaches both.
 */
#include "files/peek_api.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/reply.h"
#include "files/content_type.h"
#include "files/document_peek.h"
#include "files/requested_path.h"
#include "files/text_peek.h"
#include "search/office_text.h"

void handlePeek(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> requested = requestedPath(req);
  if (!requested) return refuseRequestedPath(res);
  const std::string& path = *requested;
  if (isTextExtension(extensionOf(path))) {
    // Each kind returns its own reply, so a file with a text extension is not tried as a document
    // afterwards.
    TextPeek peek = peekTextFile(path);
    switch (peek.kind) {
      case TextPeek::Kind::cannotOpen:
        return writeJSON(res, {{"error", "Cannot open this file"}, {"kind", "error"}});
      case TextPeek::Kind::none: return writeJSON(res, {{"kind", "none"}});
      case TextPeek::Kind::text:
        return writeJSON(res,
                         {{"kind", "text"}, {"text", std::move(peek.text)}, {"truncated", peek.truncated}});
    }
  }
  if (isOfficeDocument(path)) {
    std::optional<DocumentPeek> doc = peekDocument(path);
    // nullopt means failure, not an empty document, hence "error" and not "none".
    if (!doc) return writeJSON(res, {{"error", "Cannot read this document"}, {"kind", "error"}});
    return writeJSON(
        res,
        {{"doc", true},
         {"kind", "text"},
         {"paragraphs", std::move(doc->paragraphLines)},
         {"text", std::move(doc->text)},
         {"truncated", doc->truncated}});
  }
  writeJSON(res, {{"kind", "none"}});
}

nlohmann::json peekedExtensions() {
  const auto withoutDot = [](const auto& extensions) {
    nlohmann::json list = nlohmann::json::array();
    // Drops the leading dot, ".txt" becoming "txt". Every entry must have at least one character,
    // as substr(1) throws on an empty one.
    for (std::string_view extension : extensions) list.push_back(extension.substr(1));
    return list;
  };
  return {{"documents", withoutDot(officeDocumentExtensions())}, {"text", withoutDot(textExtensions())}};
}
