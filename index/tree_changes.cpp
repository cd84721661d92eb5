/*
 * Compares two versions of a folder tree from the top down, recording each folder's own changes
 * before those of its sub-folders, and gives up once the list outgrows its limit.
 */
#include "index/tree_changes.h"

namespace {

std::string below(const std::string& folder, std::string_view name) {
  std::string path = folder;
  appendElement(path, name);
  return path;
}

// The files `before` lists that `after` no longer lists as files.
void goneFiles(const FolderContents& before, const FolderContents& after, const std::string& path,
               std::vector<TreeChange>& out) {
  for (size_t i = 0; i < before.size(); ++i) {
    const IndexRecord was = before.record(i);
    if (was.isWalkedFolder()) continue;
    const size_t now = after.find(before.name(i));
    // A file replaced by a walked folder of the same name counts as gone too, since the name is
    // still found but no longer as a file.
    if (now == after.size() || after.record(now).isWalkedFolder())
      out.push_back({TreeChange::What::fileGone, below(path, before.name(i))});
  }
}

}  // namespace

bool diffTrees(const FolderNode* before, const FolderNode* after, const std::string& path, size_t limit,
               std::vector<TreeChange>& out) {
  if (before == after) return true;
  if (!after) {
    out.push_back({TreeChange::What::subtreeGone, path});
    return out.size() <= limit;
  }
  if (!before) {
    out.push_back({TreeChange::What::subtree, path});
    return out.size() <= limit;
  }
  if (!before->contents().sameAs(after->contents())) {
    goneFiles(before->contents(), after->contents(), path, out);
    out.push_back({TreeChange::What::files, path});
  }
  // Vanished sub-folders come before new ones: renaming a to b gives subtreeGone for a, then
  // subtree for b.
  for (const NodePtr& sub : before->subs())
    if (!after->child(sub->name()) && !diffTrees(sub.get(), nullptr, below(path, sub->name()), limit, out))
      return false;
  for (const NodePtr& sub : after->subs())
    if (!diffTrees(before->child(sub->name()), sub.get(), below(path, sub->name()), limit, out)) return false;
  // Needed because the pushes for this folder's own entries check no limit: with limit 2, three
  // gone files plus the folder's entry make 4.
  return out.size() <= limit;
}
