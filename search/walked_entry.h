// What a walk takes a listed entry for: written once for the walk and for
// the quick index, which must enter exactly the folders that a walk enters.
#pragma once

#include <cstdint>

#include "platform/dirlist.h"

enum class WalkedAs : std::uint8_t {
  unreadable,  // its information was needed to tell and could not be read: passed over
  link,        // never reported, never followed
  folder,      // entered, and reported when it matches
  other,       // a file, or anything else the walk tests as a file
};

// Whether the walk reads the entry's information to tell what it is. Where
// the listing carries it (Windows) it costs nothing and decides; elsewhere
// the listing's kind decides unless the listing did not say.
constexpr bool walkNeedsInfo(EntryKind kind, bool listingCarriesInfo = kListingCarriesInfo) {
  return listingCarriesInfo || kind == EntryKind::unknown;
}

// `info` is the entry's information, nullptr when it could not be read; it
// is looked at only where walkNeedsInfo(kind) (then the caller must have
// tried to read it).
constexpr WalkedAs walkedAs(EntryKind kind, const FileInfo* info,
                            bool listingCarriesInfo = kListingCarriesInfo) {
  if (!walkNeedsInfo(kind, listingCarriesInfo)) {
    if (kind == EntryKind::link) return WalkedAs::link;
    return kind == EntryKind::dir ? WalkedAs::folder : WalkedAs::other;
  }
  if (!info) return WalkedAs::unreadable;
  if (info->isLink) return WalkedAs::link;
  return info->isDir ? WalkedAs::folder : WalkedAs::other;
}
