#include "search/query_api.h"

#include "core/reply.h"
#include "search/criteria_terms.h"
#include "search/query.h"
#include "search/records.h"

void handleQuery(const httplib::Request& req, httplib::Response& res) {
  const std::string text = req.get_param_value("text");
  const ParsedQuery parsed = parseQuery(text, localToday());
  Criteria c;
  const FoldedQuery folded = parsed.error ? FoldedQuery{} : foldQuery(parsed, c);
  if (const auto& error = parsed.error ? parsed.error : folded.error) {
    writeJSON(res, {{"error", error->message}, {"at", codePointsBefore(text, error->at)}});
    return;
  }
  writeJSON(res, {{"criteria",
                   {{"name", c.Name},
                    {"exts", c.Exts},
                    {"minSize", c.MinSize},
                    {"maxSize", c.MaxSize},
                    {"dateField", c.DateField},
                    {"from", c.From},
                    {"to", c.To},
                    {"folders", c.Folders},
                    {"content", c.Content}}},
                  {"tree", folded.tree.has_value()},
                  {"datesInTree", folded.tree && treeHolds(*folded.tree, QueryNode::Kind::date)},
                  {"words", parsed.tree ? nameWordsOf(*parsed.tree) : std::vector<std::string>()}});
}
