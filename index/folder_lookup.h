// Finding a folder of a place by its path, written once for both shapes a
// place's tree comes in: the index's nodes in memory and the saved index
// file read where it lies. Both must answer for the same folders.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "index/folder_node.h"
#include "platform/paths.h"

// A tree is read through handles of its type Tree::Folder:
//   std::optional<Folder> child(Folder, std::string_view name)  (that exact name)
//   subs(Folder), a range of Folder;  std::string_view name(Folder)
//   bool stale(Folder);  bool staleBelow(Folder)
// IndexFileView is one; NodeTree makes FolderNodes one.
struct NodeTree {
  using Folder = const FolderNode*;
  static std::optional<Folder> child(Folder folder, std::string_view name) {
    const FolderNode* found = folder->child(name);
    return found ? std::optional(found) : std::nullopt;
  }
  // The sub-folders' nodes as handles, for a range-for.
  struct Subs {
    struct Iterator {
      const NodePtr* at;
      Folder operator*() const { return at->get(); }
      Iterator& operator++() {
        ++at;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    std::span<const NodePtr> nodes;
    Iterator begin() const { return {nodes.data()}; }
    Iterator end() const { return {nodes.data() + nodes.size()}; }
  };
  static Subs subs(Folder folder) { return {folder->subs()}; }
  static std::string_view name(Folder folder) { return folder->name(); }
  static bool stale(Folder folder) { return folder->stale; }
  static bool staleBelow(Folder folder) { return folder->staleBelow; }
};

// The folder at `elements` below `top`, nullopt when there is none. With
// `ignoreCase` a name not found exactly matches a sub-folder whose name
// differs only in case. `passedStale`, when given, is set on success to
// whether that folder or one above it, up to `top`, is stale.
template <class Tree>
std::optional<typename Tree::Folder> followElements(const Tree& tree, typename Tree::Folder top,
                                                    std::span<const std::string_view> elements, bool ignoreCase,
                                                    bool* passedStale = nullptr) {
  using Folder = typename Tree::Folder;
  Folder folder = top;
  bool stale = tree.stale(folder);
  for (std::string_view name : elements) {
    std::optional<Folder> next = tree.child(folder, name);
    if (!next && ignoreCase) {
      for (Folder sub : tree.subs(folder))
        if (equalIgnoringCase(tree.name(sub), name)) next = sub;
    }
    if (!next) return std::nullopt;
    folder = *next;
    stale = stale || tree.stale(folder);
  }
  if (passedStale) *passedStale = stale;
  return folder;
}

// The folder `root` in the tree, whose top is the place at `placeRoot`,
// when the index may answer for it; nullopt when the tree does not hold it
// as a folder (outside the place, a link, a file, missing) or when it or
// anything above or below it is stale. Windows names compare ignoring case.
template <class Tree>
std::optional<typename Tree::Folder> answeringFolderIn(const Tree& tree, typename Tree::Folder top,
                                                       std::string_view placeRoot, std::string_view root) {
  constexpr bool kIgnoreCase = kNativePathStyle == PathStyle::windows;
  const auto elements = relativeElements(placeRoot, root, kIgnoreCase);
  if (!elements) return std::nullopt;
  bool stale = false;
  const auto folder = followElements(tree, top, *elements, kIgnoreCase, &stale);
  if (!folder || stale || tree.staleBelow(*folder)) return std::nullopt;
  return folder;
}
