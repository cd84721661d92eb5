// The records that cross between the page and the search engine: the
// request, one hit and a progress snapshot, with their JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every member of the records below has an initializer, so that a
// designated initializer may name only some (no missing-initializer warning).
struct Criteria {
  std::vector<std::string> Roots{};
  std::string Name{};
  std::string NameMode{};
  bool MatchCase = false;
  std::vector<std::string> Exts{};
  std::int64_t MinSize = 0;
  std::int64_t MaxSize = 0;
  std::string DateField{};
  std::string From{};
  std::string To{};
  bool Hidden = false;
  bool Subfolders = false;
  bool Folders = false;
  std::string Exclude{};
  std::string Content{};
  bool Duplicates = false;
  bool Docs = false;  // office documents are searched by their text
  std::string Query{};  // the query language of the name box (search/query.h); empty for none
  // False ignores accents in names and contents ("e" finds "é"); a request
  // without the key keeps them apart, as before there was a choice.
  bool Accents = true;
  // False leaves a content hit without its first matching line ("l"): a
  // client that shows only paths spares finding, cutting and sending it.
  bool FirstLine = true;

  friend bool operator==(const Criteria&, const Criteria&) = default;
};

struct Result {
  std::string Name{};         // "n": the entry's own name
  std::string Dir{};          // "d": the folder as the walk reached it
  std::int64_t Size = 0;      // "s": bytes; 0 for a folder
  std::int64_t Modified = 0;  // "m": Unix milliseconds, rounded down
  std::int64_t Created = 0;   // "c": Unix milliseconds
  bool IsDir = false;         // "f": left out when false
  std::int64_t Group = 0;     // "g": left out when 0
  std::string Line{};         // "l": a content hit's first matching line; left out when empty

  friend bool operator==(const Result&, const Result&) = default;
};

struct Progress {
  std::int64_t Scanned = 0;
  std::int64_t Found = 0;
  std::string Dir{};
  std::string Phase{};
};

// Decodes a request strictly: a key of the wrong JSON type (or a fraction
// where an integer belongs) makes the whole text unreadable (nullopt).
// Missing keys keep their initial values; unknown keys are ignored. A root
// that, trimmed of white space, is relative or holds a NUL is refused too;
// blank roots pass (the walk skips them).
std::optional<Criteria> decodeCriteria(std::string_view json);

// Append the JSON forms to `out`, fields in declaration order. A list
// holds list[begin, end), the range cut to the list's size. A name or
// folder that is not valid UTF-8 (isValidUtf8) shows with U+FFFD in its
// place and comes again exactly, as its bytes in base64, under "n64" or
// "d64" after the other keys (on Windows the bytes are the WTF-8 form, an
// unpaired surrogate in three bytes); a path made of them opens the file.
void appendResultJson(std::string& out, const Result& r);
void appendResultListJson(std::string& out, const std::vector<Result>& list, size_t begin, size_t end);
// The same list packed for a client that asks for it: each folder written
// once per list, and a hit as an array instead of an object with its keys.
// {"hits":[[name, folder, size, modified, created(, folder flag 0/1(, group(,
//  name's bytes(, line))))]...], "dirs":[folder...](, "dirs64":[[place,
//  bytes]...])}, a hit's folder being its place in "dirs"; the trailing
// elements are left out when zero or empty, the bytes (base64, as "n64" and
// "d64" above) when the text is exact, and written as 0 then when a line
// follows.
void appendPackedResultListJson(std::string& out, const std::vector<Result>& list, size_t begin, size_t end);

// The lines one stream of packed lists has sent, for a client that asks for
// each line once: the lines of a search for text inside files repeat (a
// licence header, an include line), and each copy cost the stream, the
// page's parsing and its memory. A line written as a string takes the
// stream's next number, from 1; a line sent before is written as its
// number. Lines are remembered up to a bound of bytes; past it a new line
// is written (and numbered) each time it comes.
class SentLines {
 public:
  // Appends the line's JSON: its number when sent before, else the string.
  void append(std::string& out, std::string_view line);

 private:
  // A remembered line: its hash, its place in text_ and its number; an
  // empty slot has the number 0. An open table of a power of two slots,
  // at most half full: a lookup costs a hash and mostly one comparison.
  struct Slot {
    size_t hash = 0;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    std::uint32_t number = 0;
  };
  void remember(size_t hash, std::string_view line);
  std::vector<Slot> slots_ = std::vector<Slot>(1024);
  std::string text_;         // the lines remembered, one after another
  size_t remembered_ = 0;    // slots in use
  std::uint32_t sent_ = 0;  // strings written, which the client numbers as it reads them
};

// The packed list with each line written through `lines`.
void appendPackedResultListJson(std::string& out, const std::vector<Result>& list, size_t begin, size_t end,
                                SentLines& lines);
void appendProgressJson(std::string& out, const Progress& p);

// The full path of a hit: Dir and Name joined by one separator, none added
// when Dir already ends with one.
std::string resultPath(const Result& r);
// The same path appended to `out`.
void appendResultPath(std::string& out, const Result& r);
