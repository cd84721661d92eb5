/*
 * Checks how a file's content type is found, from its extension or else from its first bytes.
 * extensionOf yields a lower-cased extension with its dot, which is the form both tables are asked
 * with. chooseContentType tries the preview table, the common table and then a registry lookup
 * passed in by the caller, and fetches bytes to sniff only when those give nothing usable. The
 * helpers are tested one by one first, and the last test checks their order.
 */
#include "files/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both slash and backslash end a folder name, so a dot in front of the last one does not count. A
// trailing dot gives "." and a missing one gives an empty string.
TEST(ExtensionOf, TakesTheLastDotOfTheLastElement) {
  const struct Row {
    const char* name;
    const char* path;
    const char* extension;
  } rows[] = {
      {"Windows path", "C:\\Pictures\\photo.JPG", ".jpg"},
      {"POSIX path", "/home/u/notes.txt", ".txt"},
      {"two dots", "archive.tar.GZ", ".gz"},
      {"dot in a folder name only, backslash", "C:\\a.b\\readme", ""},
      {"dot in a folder name only, slash", "/a.b/readme", ""},
      {"name that is all extension", "/home/u/.bashrc", ".bashrc"},
      {"trailing dot", "file.", "."},
      {"no dot at all", "Makefile", ""},
      {"empty path", "", ""},
      {"non-ASCII capital", "C:\\x\\FILE.ÄBC", ".äbc"},
  };
  for (const Row& row : rows) EXPECT_EQ(extensionOf(row.path), row.extension) << row.name;
}

TEST(PreviewContentType, HoldsExactlyItsRows) {
  const std::pair<const char*, const char*> rows[] = {
      {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".png", "image/png"},
      {".gif", "image/gif"},       {".webp", "image/webp"},     {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"},   {".ico", "image/x-icon"},    {".avif", "image/avif"},
      {".mp4", "video/mp4"},       {".m4v", "video/mp4"},       {".webm", "video/webm"},
      {".mov", "video/quicktime"}, {".ogv", "video/ogg"},       {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},       {".ogg", "audio/ogg"},       {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},       {".flac", "audio/flac"},     {".opus", "audio/ogg"},
      {".weba", "audio/webm"},     {".pdf", "application/pdf"}, {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [extension, type] : rows) EXPECT_EQ(previewContentType(extension), type) << extension;
  // The lookup wants the exact key: ".JPG" misses because lowering is left to extensionOf, and
  // "jpg" misses for want of its dot. ".html" is absent here and found only in the common table.
  for (const char* miss : {"", ".", ".JPG", ".html", ".docx", "jpg", ".jpgx", ".mp"}) {
    EXPECT_EQ(previewContentType(miss), "") << miss;
  }
}

TEST(CommonContentType, CoversWebTypesTheTableLacks) {
  EXPECT_EQ(commonContentType(".html"), "text/html; charset=utf-8");
  EXPECT_EQ(commonContentType(".json"), "application/json");
  EXPECT_EQ(commonContentType(".wasm"), "application/wasm");
  EXPECT_EQ(commonContentType(".docx"), "");
}

// One whole frame. Two in a row are needed to be taken for MP3, because a four-byte header alone
// can turn up by chance in other data.
std::string mp3Frame() {
  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes.
  std::string frame("\xFF\xFB\x90\x00", 4);
  // 144 * 128000 / 44100 is 417.9, cut to 417, so a second frame appended to this one starts
  // exactly where its header is looked for.
  frame.resize(417, '\x55');
  return frame;
}

TEST(SniffContentType, KnowsTheCommonSignatures) {
  // The first four bytes are the box length, high byte first: 0x18 is 24, made up of the length,
  // "ftyp", the major brand, a version and two compatible brands.
  const std::string mp4Box = std::string(
      "\0\0\0\x18"
      "ftypisom\0\0\0\0"
      "isommp42",
      24);
  // 0x14 is 20, which leaves room for a single compatible brand after the version.
  const std::string mp4Compatible = std::string(
      "\0\0\0\x14"
      "ftypM4V \0\0\0\0"
      "mp41",
      20);
  // Heads that contain zero bytes are built with an explicit length, which must be kept in step
  // with the literal. The oversized ftyp box claims 0x300, or 768, bytes while only 16 are given,
  // and is refused. In the last row the control byte comes right after the first kSniffLength
  // bytes, so it no longer makes the text binary.
  const struct Row {
    const char* name;
    std::string head;
    const char* type;
  } rows[] = {
      {"HTML document type", "<!DOCTYPE html>\n<html>", "text/html; charset=utf-8"},
      {"HTML after white space, any case", " \r\n\t<HtMl>", "text/html; charset=utf-8"},
      {"HTML comment", "<!-- note -->", "text/html; charset=utf-8"},
      {"paragraph tag", "<p>Hello", "text/html; charset=utf-8"},
      {"tag needs a space or >", "<pre>x", "text/plain; charset=utf-8"},
      {"XML declaration", "<?xml version=\"1.0\"?><a/>", "text/xml; charset=utf-8"},
      {"PDF", "%PDF-1.7\n%\xE2\xE3", "application/pdf"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0h", 4), "text/plain; charset=utf-16be"},
      {"UTF-16LE mark", std::string("\xFF\xFEh\0", 4), "text/plain; charset=utf-16le"},
      {"UTF-8 mark", "\xEF\xBB\xBFhi", "text/plain; charset=utf-8"},
      {"PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "image/png"},
      {"GIF87a", "GIF87a\x01\x00", "image/gif"},
      {"GIF89a", "GIF89a\x01\x00", "image/gif"},
      {"JPEG", "\xFF\xD8\xFF\xE0\x00\x10JFIF", "image/jpeg"},
      {"WebP", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"BMP", "BM\x36\x00", "image/bmp"},
      {"icon", std::string("\0\0\1\0\1\0", 6), "image/x-icon"},
      {"cursor", std::string("\0\0\2\0\1\0", 6), "image/x-icon"},
      {"WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "audio/wav"},
      {"MP3 with a tag", "ID3\x03\x00", "audio/mpeg"},
      {"MP3 frames without a tag", mp3Frame() + mp3Frame(), "audio/mpeg"},
      {"MP3 frame not followed by another", mp3Frame() + std::string(8, '\0'), "application/octet-stream"},
      {"Ogg", std::string("OggS\0\2", 6), "application/ogg"},
      {"MP4 by major brand", mp4Box, "video/mp4"},
      {"MP4 by compatible brand", mp4Compatible, "video/mp4"},
      {"ftyp box larger than the bytes",
       std::string("\0\0\3\0"
                   "ftypisom\0\0\0\0",
                   16),
       "application/octet-stream"},
      {"WebM", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16), "video/webm"},
      {"Matroska is no WebM", std::string("\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska", 17),
       "application/octet-stream"},
      {"gzip", "\x1F\x8B\x08\x00", "application/x-gzip"},
      {"ZIP", "PK\x03\x04\x14\x00", "application/zip"},
      {"plain text with controls that text holds", "a\tb\r\nc\x0C\x1B", "text/plain; charset=utf-8"},
      {"UTF-8 text", "Grüße", "text/plain; charset=utf-8"},
      {"empty", "", "text/plain; charset=utf-8"},
      {"zero byte", std::string("ab\0cd", 5), "application/octet-stream"},
      {"other control byte", "ab\x01", "application/octet-stream"},
      {"binary byte past the sniffed length", std::string(kSniffLength, 'a') + '\x01',
       "text/plain; charset=utf-8"},
  };
  for (const Row& row : rows) EXPECT_EQ(sniffContentType(row.head), row.type) << row.name;
}

// Both halves around the slash are required, and parameters may follow a semicolon even with a
// space before it. Line breaks, non-ASCII letters, commas and spaces inside a name are refused.
TEST(IsUsableContentType, AcceptsMediaTypesOnly) {
  for (const char* good :
       {"text/markdown", "application/vnd.ms-excel", "text/plain; charset=utf-8", "a/b ;x=y"}) {
    EXPECT_TRUE(isUsableContentType(good)) << good;
  }
  for (const char* bad : {"", "text", "text/", "/plain", "text/plain\r\nX: y", "text/pl ain", "tëxt/plain",
                          "text plain", "text/plain,x"}) {
    EXPECT_FALSE(isUsableContentType(bad)) << bad;
  }
}

TEST(ChooseContentType, AsksEachSourceInTurn) {
  // The values for .png and .html are wrong on purpose: they would appear in the result if the
  // registry were asked before the tables. The one for .bad ends in a line break, which makes it
  // unusable.
  const auto registry = [](std::string_view extension) -> std::optional<std::string> {
    if (extension == ".md") return "text/markdown";
    if (extension == ".bad") return "bad value\r\n";
    if (extension == ".png") return "image/wrong";
    if (extension == ".html") return "text/wrong";
    return std::nullopt;
  };
  const struct Row {
    const char* name;
    const char* path;
    bool sniffs;
    const char* type;
  } rows[] = {
      {"the preview table comes first", "C:\\p\\photo.PNG", false, "image/png"},
      {"then the common table", "/w/index.html", false, "text/html; charset=utf-8"},
      {"then the registry", "/w/README.md", false, "text/markdown"},
      {"an unusable registry value is passed over", "/w/x.bad", true, "application/pdf"},
      {"unknown extension: the bytes decide", "/w/x.unknown", true, "application/pdf"},
      {"no extension: the bytes decide", "/w/x", true, "application/pdf"},
  };
  for (const Row& row : rows) {
    bool sniffed = false;
    // The bytes come through a callback, so the flag shows whether they were asked for at all. A
    // file whose extension settles the type need not be read.
    const std::string type = chooseContentType(row.path, registry, [&] {
      sniffed = true;
      return std::string("%PDF-1.4");
    });
    EXPECT_EQ(type, row.type) << row.name;
    EXPECT_EQ(sniffed, row.sniffs) << row.name;
  }
}

}  // namespace
