// Content search: whether a file's bytes, lower-cased chunk by chunk,
// contain a text. Memory stays bounded whatever the file's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "platform/file_reader.h"

// Files listed as larger than this are never opened by fileContains.
inline constexpr std::int64_t kMaxContentSearchSize = 200 * 1024 * 1024;

// The buffers of one thread's content searches, kept from file to file so
// that nothing is allocated per file. Owned by the searching thread (not
// kept in thread-local storage, whose clean-up at thread exit is not to be
// trusted on every system); one thread at a time.
struct ContentScratch {
  ContentScratch();
  ~ContentScratch();
  ContentScratch(const ContentScratch&) = delete;
  ContentScratch& operator=(const ContentScratch&) = delete;

  struct Buffers;
  std::unique_ptr<Buffers> buffers;
};

// True when text, lower-cased per code point (invalid bytes become
// U+FFFD), contains needle, lower-cased the same way; false for an empty
// needle. With ignoreAccents both are also rid of their accents
// (appendCompared, platform/accent_fold.h), the needle already so. For
// texts held whole, such as a document's paragraphs: it uses the scratch's
// finder as fileContains does, built once per needle.
bool textContains(std::string_view text, std::string_view needle, ContentScratch& scratch,
                  bool ignoreAccents = false);

// True when the first `size` bytes of the file at path (its listed size:
// what it grew by since is never read) contain needle once read as UTF-8
// and lower-cased per code point (invalid bytes become U+FFFD). The file
// is read 256 KiB at a time; a match may straddle two reads, and so may a
// character, whose first bytes wait for the next read. needle must already
// be lower-cased the same way; with ignoreAccents both are compared
// without their accents, as textContains. False, without opening the file, for an
// empty needle or a size above kMaxContentSearchSize; false too when the
// file cannot be opened or read (a match found before a read error
// stands), and once `cancel` fires, which is checked before every read. On
// Linux only regular files are opened. Reading stops at the first match.
// Given `firstLine`, a match sets it to the line that holds the first
// match as matchLine (search/match_line.h) shows it, found in what was
// read: a line that goes on past the bytes held (the read, or the end of
// the one before for a match across two) is cut there, and a leading
// byte-order mark and a CR before the line feed are left out; a needle
// that holds a line feed leaves it empty. Safe on any number of threads at
// once, each with its own scratch.
bool fileContains(const std::string& path, std::string_view needle, std::int64_t size,
                  const Cancellation& cancel, ContentScratch& scratch, bool ignoreAccents = false,
                  std::string* firstLine = nullptr);

// fileContains for a file the caller has opened (a walk opens it relative
// to its folder), read from where the reader stands.
bool readerContains(FileReader& file, std::string_view needle, std::int64_t size, const Cancellation& cancel,
                    ContentScratch& scratch, bool ignoreAccents = false, std::string* firstLine = nullptr);

// A whole read of a large file split into parts that several threads
// search at once. readerContains reads a file in reads of 256 KiB; this
// many make up a file of `size` bytes.
std::int64_t contentReads(std::int64_t size);

// Whether readsOfFileContain finds exactly what readerContains finds for
// this needle (not when accents are ignored: a read of nothing but
// combining marks folds to nothing, and a match could span many reads).
bool splitsExactly(std::string_view needle, bool ignoreAccents);

// readerContains (accents kept) on the reads [firstRead, endRead) of the
// file's whole read and across the seams between them: the same matches as
// the whole read finds there, and the same line for the first of them. A
// match from read endRead - 1 into read endRead is not seen here, so parts
// that overlap by one read miss nothing. Positions the reader itself.
bool readsOfFileContain(FileReader& file, std::int64_t firstRead, std::int64_t endRead, std::string_view needle,
                        std::int64_t size, const Cancellation& cancel, ContentScratch& scratch,
                        std::string* firstLine = nullptr);
