#include "search/office_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/unicode.h"
#include "platform/utf.h"
#include "platform/zip_entry.h"
#include "platform/zip_open.h"
#include "search/xml_scan.h"

namespace {

// An OpenDocument text is told apart from the other two kinds because only
// its pages show the headers and footers of its page styles.
enum class Kind : std::uint8_t { word, excel, powerpoint, openDocumentText, openDocument };

constexpr std::pair<std::string_view, Kind> kKinds[] = {
    {".docx", Kind::word},           {".xlsx", Kind::excel},       {".pptx", Kind::powerpoint},
    {".odt", Kind::openDocumentText}, {".ods", Kind::openDocument}, {".odp", Kind::openDocument},
};

std::optional<Kind> kindOf(std::string_view path) {
  // The extension starts at the last dot of the last path element.
  const size_t dot = path.find_last_of("./\\");
  // The search stops at whichever comes last, a dot or a separator, so "a.docx/readme" ends at the
  // slash and has no extension, while "a.b.DOCX" yields ".docx" once lowered.
  if (dot == std::string_view::npos || path[dot] != '.') return std::nullopt;
  const std::string extension = toLower(path.substr(dot));
  for (const auto& [known, kind] : kKinds)
    if (extension == known) return kind;
  return std::nullopt;
}

// Part names longer than this are never ones the readers want.
constexpr std::size_t kMaxPartName = 256;
// A directory of millions of entries takes a while to go through.
constexpr std::uint64_t kEntriesBetweenChecks = 4096;

// The number in "<prefix><digits>.xml"; nullopt for any other name.
std::optional<std::uint32_t> partNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".xml")) return std::nullopt;
  // The 4 is the length of ".xml". "word/header12.xml" leaves "12", and "word/header.xml" leaves
  // nothing and is refused below.
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // All of the middle must be digits that fit 32 bits: "slide1a.xml" stops early at the "a", and
  // an overflowing number sets the error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// True for "<folder><name>.xml" with no further folder.
bool isPartIn(std::string_view name, std::string_view folder) {
  return name.starts_with(folder) && name.ends_with(".xml") &&
         name.find('/', folder.size()) == std::string_view::npos;
}

bool wantedPart(Kind kind, std::string_view name) {
  switch (kind) {
    case Kind::word:
      return name == "word/document.xml" || name == "word/footnotes.xml" || name == "word/endnotes.xml" ||
             name == "word/comments.xml" || partNumber(name, "word/header") ||
             partNumber(name, "word/footer");
    case Kind::excel:
      return name == "xl/workbook.xml" || name == "xl/_rels/workbook.xml.rels" ||
             name == "xl/sharedStrings.xml" || isPartIn(name, "xl/worksheets/") ||
             (name.starts_with("xl/worksheets/_rels/") && name.ends_with(".xml.rels")) ||
             (isPartIn(name, "xl/") && name.starts_with("xl/comments")) || isPartIn(name, "xl/threadedComments/");
    case Kind::powerpoint:
      return partNumber(name, "ppt/slides/slide") || isPartIn(name, "ppt/notesSlides/") ||
             (name.starts_with("ppt/slides/_rels/") && name.ends_with(".xml.rels"));
    case Kind::openDocumentText: return name == "content.xml" || name == "styles.xml";
    case Kind::openDocument: return name == "content.xml";
  }
  return false;
}

// Names ordered by the number paired with each, then by name.
std::vector<std::string> inOrder(std::vector<std::pair<std::uint32_t, std::string>> numbered) {
  // Comparing numbers rather than names puts slide2 before slide10, which text order would
  // reverse. Names with equal numbers, such as slide1 and slide01, fall back to name order.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> names;
  for (auto& entry : numbered) names.push_back(std::move(entry.second));
  return names;
}

// Where an entry lies in the archive and what the directory says about it, kept so that read() can
// jump straight back without another pass.
struct Part {
  unz64_file_pos position{};
  unz_file_info64 info{};
};

// The archive's wanted parts, found in one pass over its directory before
// anything is read, and read one by one within the document's budget.
class PartReader {
 public:
  // Keeps the raw zip handle and a reference to the cancellation, and owns neither; both must
  // outlive the reader.
  PartReader(void* zip, const Cancellation& cancel) : zip_(zip), cancel_(cancel) {}

  // Finds the parts of `kind`; false when the directory cannot be read, a
  // part is encrypted, or their stated sizes exceed kOfficeXmlLimit.
  bool plan(Kind kind) {
    std::uint64_t stated = 0;
    std::uint64_t seen = 0;
    for (int at = unzGoToFirstFile(zip_); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip_)) {
      // The counter is raised only for entries that were reached without error, and the
      // cancellation is looked at on entry 4096, 8192 and so on, keeping its cost out of the
      // ordinary step.
      if (at != UNZ_OK || (++seen % kEntriesBetweenChecks == 0 && cancel_.cancelled())) return false;
      Part part;
      if (unzGetCurrentFileInfo64(zip_, &part.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
      // Tested before the name is fetched, so an overlong name is passed over instead of failing
      // the document.
      if (part.info.size_filename > kMaxPartName) continue;
      std::optional<std::string> name = currentZipEntryName(zip_, part.info, kMaxPartName);
      if (!name) return false;
      // The first entry of a given name wins. A later duplicate is skipped before its encryption
      // flag or size is looked at, so it neither fails the plan nor counts towards the total.
      if (!wantedPart(kind, *name) || parts_.contains(*name)) continue;
      // Bit 0 of a zip entry's flags marks it as encrypted. Only wanted parts get this far, so an
      // encrypted picture does not stop the text from being read.
      if ((part.info.flag & 1) != 0 || unzGetFilePos64(zip_, &part.position) != UNZ_OK) return false;
      stated += part.info.uncompressed_size;
      // This goes by the sizes the directory states, which lets an oversized document be turned
      // down before anything is unpacked. read() counts the real bytes again.
      if (stated > kOfficeXmlLimit) return false;
      parts_.emplace(std::move(*name), part);
    }
    return true;
  }

  bool has(const std::string& name) const { return parts_.contains(name); }

  // The planned names "<prefix><number>.xml" ordered by number.
  std::vector<std::string> numbered(std::string_view prefix) const {
    std::vector<std::pair<std::uint32_t, std::string>> found;
    for (const auto& [name, part] : parts_)
      if (const std::optional<std::uint32_t> number = partNumber(name, prefix))
        found.emplace_back(*number, name);
    return inOrder(std::move(found));
  }

  // The planned names in a folder, by the number at their end, then name.
  std::vector<std::string> inFolder(std::string_view folder) const {
    std::vector<std::pair<std::uint32_t, std::string>> found;
    for (const auto& [name, part] : parts_) {
      if (!isPartIn(name, folder)) continue;
      const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
      // For "ppt/notesSlides/notesSlide12" the last character that is not a digit is the "e" at
      // 25, so the digits start at 26 and read as 12.
      const size_t digits = stem.find_last_not_of("0123456789") + 1;
      // from_chars leaves its target alone when there are no digits or the number overflows, so
      // such names keep the largest value and sort last.
      std::uint32_t number = UINT32_MAX;
      std::from_chars(stem.data() + digits, stem.data() + stem.size(), number);
      found.emplace_back(number, name);
    }
    return inOrder(std::move(found));
  }

  // The part's bytes; nullopt, with status() set, when it is missing (and
  // `required`), unreadable, over the budget, or the search was cancelled.
  // An optional part that is missing reads as empty.
  std::optional<std::string> read(const std::string& name, bool required = true) {
    // Looked at once per part, before the lookup, so a cancelled search reports cancelled even if
    // the part is also missing.
    if (cancel_.cancelled()) return fail(OfficeTextStatus::cancelled);
    const auto found = parts_.find(name);
    if (found == parts_.end()) return required ? fail(OfficeTextStatus::unreadable) : std::string();
    // A copy, because the map is left untouched while the unzip call takes a pointer to a position
    // it could write through.
    Part part = found->second;
    if (unzGoToFilePos64(zip_, &part.position) != UNZ_OK) return fail(OfficeTextStatus::unreadable);
    // One byte past what is left shows a part longer than its stated size.
    std::optional<ZipEntryBytes> bytes = readZipEntry(zip_, part.info, budget_ + 1);
    // With 10 bytes of budget left, up to 11 are asked for; getting 11 proves the part too long,
    // while exactly 10 still passes and leaves a budget of 0.
    if (!bytes || bytes->damaged || bytes->bytes.size() > budget_) return fail(OfficeTextStatus::unreadable);
    budget_ -= bytes->bytes.size();
    return std::move(bytes->bytes);
  }

  OfficeTextStatus status() const { return status_; }

 private:
  // Records the reason and gives back the empty result in one step, so a failing path in read()
  // cannot return nullopt while status() still says complete.
  std::optional<std::string> fail(OfficeTextStatus status) {
    status_ = status;
    return std::nullopt;
  }

  void* zip_;
  const Cancellation& cancel_;
  std::map<std::string, Part, std::less<>> parts_;
  std::size_t budget_ = kOfficeXmlLimit;
  OfficeTextStatus status_ = OfficeTextStatus::complete;
};

// The text with each CR LF and each lone CR as one line feed: a line end
// inside a cell or paragraph is one break, however it was stored. Read in
// pieces, a CR that ends one and a LF that starts the next are one line end.
class LineFeeds {
 public:
  // The piece as it reads so; `scratch` holds it when it differs.
  std::string_view of(std::string_view text, std::string& scratch) {
    if (text.empty()) return text;
    if (afterCr_ && text.front() == '\n') text.remove_prefix(1);
    afterCr_ = !text.empty() && text.back() == '\r';
    if (text.find('\r') == std::string_view::npos) return text;
    scratch.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') {
        scratch += text[i];
      } else {
        scratch += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      }
    }
    return scratch;
  }

 private:
  bool afterCr_ = false;
};

// Hands paragraphs on until the taker asks to stop. A paragraph comes
// whole (emit) or is built up from its text as it is read (add, then end),
// one at a time; one longer than the piece size goes in pieces, each as
// soon as it is complete, so that the paragraph is never held whole.
class ParagraphSink {
 public:
  ParagraphSink(const std::function<bool(const OfficeParagraph&)>& take, std::size_t pieceBytes)
      : take_(take), pieceBytes_(pieceBytes) {}

  void emit(std::string_view label, std::string_view text) {
    std::string scratch;
    handOver(label, LineFeeds().of(text, scratch), true);
    continued_ = false;
  }

  void add(std::string_view text) {
    text = lineFeeds_.of(text, scratch_);
    while (!text.empty() && !stopped_) {
      if (building_.empty()) {
        // Whole pieces go straight from the text, without a copy.
        text.remove_prefix(handOver({}, text, false));
        if (!stopped_) building_.assign(text);
        return;
      }
      const std::size_t fill = std::min(text.size(), pieceBytes_ - building_.size() + 1);
      building_.append(text.substr(0, fill));
      text.remove_prefix(fill);
      if (building_.size() > pieceBytes_) building_.erase(0, handOver({}, building_, false));
    }
  }

  void end() {
    handOver({}, building_, true);
    drop();
  }

  // Leaves out the paragraph being built: a part ended inside it.
  void drop() {
    building_.clear();
    lineFeeds_ = {};
    continued_ = false;
  }

  std::size_t pieceBytes() const { return pieceBytes_; }
  bool stopped() const { return stopped_; }
  bool tooMuch() const { return tooMuch_; }

 private:
  // Hands the pieces of text that are ready (all of it when `last`),
  // without the paragraph's leading and trailing white space; returns the
  // bytes done with.
  std::size_t handOver(std::string_view label, std::string_view text, bool last) {
    const char* const start = text.data();
    if (!continued_) text = trimLeadingWhiteSpace(text);
    if (last) text = trimTrailingWhiteSpace(text);
    const std::size_t skipped = static_cast<std::size_t>(text.data() - start);
    if (stopped_) return skipped;
    return skipped + cutIntoPieces(text, pieceBytes_, last, [&](std::string_view piece) {
             give(label, piece);
             return !stopped_;
           });
  }

  void give(std::string_view label, std::string_view text) {
    if (text.size() > kOfficeTextLimit - handed_) {
      stopped_ = tooMuch_ = true;
      return;
    }
    handed_ += text.size();
    stopped_ = !take_(OfficeParagraph{label, text, continued_});
    continued_ = true;
  }

  const std::function<bool(const OfficeParagraph&)>& take_;
  const std::size_t pieceBytes_;
  std::string building_;
  LineFeeds lineFeeds_;
  std::string scratch_;
  bool continued_ = false;  // a piece of the paragraph has been handed
  std::size_t handed_ = 0;
  bool stopped_ = false;
  bool tooMuch_ = false;
};

// The text of a paragraph held until it may be handed over, in chunks of
// at most a piece: it grows without copying what it holds.
class HeldText {
 public:
  void append(std::string_view text, std::size_t chunkBytes) {
    while (!text.empty()) {
      if (chunks_.empty() || chunks_.back().size() >= chunkBytes) chunks_.emplace_back();
      const std::size_t room = std::min(text.size(), chunkBytes - chunks_.back().size());
      chunks_.back().append(text.substr(0, room));
      text.remove_prefix(room);
    }
  }

  // Hands the text over as a paragraph.
  void emit(ParagraphSink& sink) const {
    for (const std::string& chunk : chunks_) sink.add(chunk);
    sink.end();
  }

 private:
  std::vector<std::string> chunks_;
};

// Which elements make paragraphs, hold their text, and stand for a tab, a
// line break or spaces, by local name.
struct ParagraphRules {
  std::vector<std::string_view> paragraphs;
  std::string_view textElement;  // empty: all character data inside a paragraph
  std::string_view runElement;   // empty: tabs and breaks count anywhere in a paragraph
  std::string_view tab;
  std::vector<std::string_view> breaks;
  std::string_view spaces;  // an element whose "text:c" attribute counts spaces
  // Note references that the document shows as their running number, each
  // kind counted on its own, unless the reference says its own mark follows.
  std::vector<std::string_view> numberedMarks;
  // When not empty, paragraphs count only inside these elements.
  std::vector<std::string_view> scopes;
};

// Elements whose content is left out wherever they stand: the older form
// of a drawing that a document carries beside its own (which would show a
// text box's words twice), and the deleted text of tracked changes.
constexpr std::string_view kSkipped[] = {"Fallback", "tracked-changes"};
// The same by qualified name, where the local name alone would also take
// fields that a page shows (text:date, text:title): a comment's author and
// date, and an image's or formula's title and description, which are no
// text of the paragraph they stand in.
constexpr std::string_view kSkippedQualified[] = {"dc:creator", "dc:date", "meta:date-string", "svg:title",
                                                  "svg:desc"};

const ParagraphRules kWordRules{
    {"p"}, "t", "r", "tab", {"br", "cr"}, {}, {"footnoteReference", "endnoteReference"}, {}};
const ParagraphRules kSlideRules{{"p"}, "t", {}, {}, {"br"}, {}, {}, {}};
const ParagraphRules kOpenDocumentRules{{"p", "h"}, {}, {}, "tab", {"line-break"}, "s", {}, {}};
// The headers and footers of a text's page styles: the rest of styles.xml
// is no text of the document.
const ParagraphRules kOpenDocumentPageRules{
    {"p", "h"},
    {},
    {},
    "tab",
    {"line-break"},
    "s",
    {},
    {"header", "footer", "header-left", "footer-left", "header-first", "footer-first"}};

// The spaces that one space element may stand for at most.
constexpr std::string_view kSpaces = "                                                                ";

// A paragraph that stands inside another (a note's body, a comment, a text
// box or frame) is a paragraph of its own, handed over after the one
// around it, which goes on as if it were not there: the outermost goes to
// the sink as it is read, those inside it are held until it ends.
class ParagraphHandler final : public XmlHandler {
 public:
  ParagraphHandler(const ParagraphRules& rules, ParagraphSink& sink) : rules_(rules), sink_(sink) {}

  void tag(const XmlTag& tag) override {
    const std::string_view name = tag.localName();
    if (!tag.empty && (contains(kSkipped, name) || contains(kSkippedQualified, tag.name))) {
      skipDepth_ += tag.closing ? (skipDepth_ > 0 ? -1 : 0) : 1;
      return;
    }
    if (skipDepth_ > 0) return;
    if (!tag.empty && contains(rules_.scopes, name)) {
      if (tag.closing ? scopeDepth_ > 0 : tag.attribute("style:display") != "false")
        scopeDepth_ += tag.closing ? -1 : 1;
      return;
    }
    if (!rules_.scopes.empty() && scopeDepth_ == 0) return;
    if (contains(rules_.paragraphs, name)) {
      if (tag.empty) return;
      if (!tag.closing) {
        if (inParagraph_) open_.emplace_back();
        inParagraph_ = true;
      } else if (inParagraph_) {
        closeParagraph();
      }
      return;
    }
    if (!tag.empty && !rules_.textElement.empty() && name == rules_.textElement) {
      inText_ = !tag.closing;
      return;
    }
    if (!tag.empty && !rules_.runElement.empty() && name == rules_.runElement) {
      runDepth_ += tag.closing ? (runDepth_ > 0 ? -1 : 0) : 1;
      return;
    }
    if (tag.closing || !inParagraph_ || (!rules_.runElement.empty() && runDepth_ == 0)) return;
    if (!rules_.tab.empty() && name == rules_.tab) {
      add("\t");
    } else if (contains(rules_.breaks, name)) {
      add("\n");
    } else if (!rules_.spaces.empty() && name == rules_.spaces) {
      unsigned count = 1;
      if (const std::optional<std::string> c = tag.attribute("text:c"))
        std::from_chars(c->data(), c->data() + c->size(), count);
      add(kSpaces.substr(0, count));
    } else if (const auto mark = std::find(rules_.numberedMarks.begin(), rules_.numberedMarks.end(), name);
               mark != rules_.numberedMarks.end()) {
      // A custom mark is the text of the run that follows.
      if (tag.attribute("w:customMarkFollows").value_or("0") != "1")
        add(std::to_string(++markCounts_[static_cast<size_t>(mark - rules_.numberedMarks.begin())]));
    }
  }

  void text(std::string_view piece) override {
    if (skipDepth_ == 0 && inParagraph_ && (rules_.textElement.empty() || inText_)) add(piece);
  }

 private:
  template <typename Names>
  static bool contains(const Names& names, std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
  }

  // Text of the innermost paragraph being read.
  void add(std::string_view text) {
    if (open_.empty()) {
      sink_.add(text);
    } else {
      open_.back().append(text, sink_.pieceBytes());
    }
  }

  void closeParagraph() {
    if (!open_.empty()) {
      inner_.push_back(std::move(open_.back()));
      open_.pop_back();
      return;
    }
    sink_.end();
    inParagraph_ = false;
    for (const HeldText& inner : inner_) inner.emit(sink_);
    inner_.clear();
  }

  const ParagraphRules& rules_;
  ParagraphSink& sink_;
  bool inParagraph_ = false;     // the outermost paragraph is being read
  std::vector<HeldText> open_;   // the paragraphs being read inside it, the innermost last
  std::vector<HeldText> inner_;  // paragraphs that ended inside it, in order
  std::vector<std::uint32_t> markCounts_ = std::vector<std::uint32_t>(rules_.numberedMarks.size());
  int runDepth_ = 0;
  int skipDepth_ = 0;
  int scopeDepth_ = 0;
  bool inText_ = false;
};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The UTF-16 unit of an "_xHHHH_" escape at `at`, if one stands there.
std::optional<char32_t> excelEscapeAt(std::string_view text, size_t at) {
  if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_' ||
      !std::all_of(text.begin() + at + 2, text.begin() + at + 6, isHexDigit))
    return std::nullopt;
  std::uint32_t unit = 0;
  std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
  return unit;
}

// Excel's own escapes decoded: it writes a character that XML cannot hold,
// such as a CR, as "_xHHHH_" (a UTF-16 unit in hex), and a literal "_x" that
// would read as one with its "_" as "_x005F_".
std::string withExcelEscapesDecoded(std::string text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    std::optional<char32_t> unit = excelEscapeAt(text, i);
    if (!unit) {
      out += text[i++];
      continue;
    }
    i += 7;
    char32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const std::optional<char32_t> low = excelEscapeAt(text, i);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        i += 7;
      }
    }
    appendUtf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
  }
  return out;
}

// Collects the text inside `element` ("t" in a string, "text" in a threaded
// comment), leaving out phonetic runs ("rPh"): the text of a shared or
// inline string or of a comment, Excel's escapes decoded.
class StringText {
 public:
  explicit StringText(std::string_view element = "t") : element_(element) {}
  void tag(const XmlTag& tag) {
    const std::string_view name = tag.localName();
    if (tag.empty) return;
    if (name == "rPh") inPhonetic_ = !tag.closing;
    if (name == element_) inText_ = !tag.closing;
  }
  void text(std::string_view piece) {
    if (inText_ && !inPhonetic_) text_ += piece;
  }
  std::string take() { return withExcelEscapesDecoded(std::exchange(text_, {})); }

 private:
  std::string_view element_;
  std::string text_;
  bool inText_ = false;
  bool inPhonetic_ = false;
};

class SharedStringsHandler final : public XmlHandler {
 public:
  void tag(const XmlTag& tag) override {
    // An entry is added at the closing tag even when its text is empty, because cells refer to
    // strings by position.
    if (tag.localName() == "si" && tag.closing) strings_.push_back(current_.take());
    current_.tag(tag);
  }
  void text(std::string_view piece) override { current_.text(piece); }
  // Callable only on an expiring handler, since it moves the list out and leaves nothing useful
  // behind.
  std::vector<std::string> strings() && { return std::move(strings_); }

 private:
  StringText current_;
  std::vector<std::string> strings_;
};

// A sheet's name and its part, in the workbook's order.
struct Sheet {
  std::string name;
  std::string relationship;
  std::string part;
};

class WorkbookHandler final : public XmlHandler {
 public:
  void tag(const XmlTag& tag) override {
    if (tag.closing || tag.localName() != "sheet") return;
    // A missing name or id is kept as an empty string, so the sheet still holds its place in the
    // order, on which the fallback part name depends.
    sheets_.push_back({tag.attribute("name").value_or(""), tag.attribute("r:id").value_or(""), {}});
  }
  void text(std::string_view) override {}
  std::vector<Sheet> sheets() && { return std::move(sheets_); }

 private:
  std::vector<Sheet> sheets_;
};

struct Relationship {
  std::string target;
  std::string type;
};

class RelationshipsHandler final : public XmlHandler {
 public:
  void tag(const XmlTag& tag) override {
    if (tag.closing || tag.localName() != "Relationship") return;
    const std::optional<std::string> id = tag.attribute("Id");
    const std::optional<std::string> target = tag.attribute("Target");
    if (id && target) targets_.emplace(*id, Relationship{*target, tag.attribute("Type").value_or("")});
  }
  void text(std::string_view) override {}
  const std::map<std::string, Relationship>& targets() const { return targets_; }

 private:
  std::map<std::string, Relationship> targets_;
};

// A cell's comment: where it stands and its text.
struct CellComment {
  std::string reference;
  std::string text;
};

// The comments of a sheet's comments part (<comment ref="A1"><text><r><t>)
// or threaded comments part (<threadedComment ref="A1"><text>), replies
// included, in the part's order.
class CommentsHandler final : public XmlHandler {
 public:
  CommentsHandler(std::string_view commentElement, std::string_view textElement)
      : commentElement_(commentElement), text_(textElement) {}

  void tag(const XmlTag& tag) override {
    if (tag.localName() == commentElement_ && !tag.empty) {
      if (!tag.closing) {
        reference_ = tag.attribute("ref").value_or("");
        text_.take();
      } else {
        comments_.push_back({std::move(reference_), text_.take()});
      }
      return;
    }
    text_.tag(tag);
  }
  void text(std::string_view piece) override { text_.text(piece); }
  std::vector<CellComment> comments() && { return std::move(comments_); }

 private:
  std::string_view commentElement_;
  StringText text_;
  std::string reference_;
  std::vector<CellComment> comments_;
};

// "A" for column 0, "Z" for 25, "AA" for 26.
std::string columnName(std::uint32_t column) {
  std::string name;
  // Letters count from 1, not 0, hence the n - 1. Column 26 starts as n = 27: 26 % 26 gives "A",
  // then n = 26 / 26 = 1 gives another "A", making "AA". The 64-bit n keeps the + 1 from wrapping
  // to 0.
  for (std::uint64_t n = std::uint64_t{column} + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::uint32_t parseNumber(std::string_view text, std::uint32_t fallback) {
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number: empty text, "12a" and values beyond 32 bits give the
  // fallback.
  return error == std::errc() && end == text.data() + text.size() ? number : fallback;
}

class WorksheetHandler final : public XmlHandler {
 public:
  WorksheetHandler(std::string_view sheetName, const std::vector<std::string>& shared, ParagraphSink& sink)
      : sheetName_(sheetName), shared_(shared), sink_(sink) {}

  void tag(const XmlTag& tag) override {
    const std::string_view name = tag.localName();
    if (name == "row" && !tag.closing) {
      row_ = parseNumber(tag.attribute("r").value_or(""), row_ + 1);
      // The largest value wraps to 0 at the first cell's increment, so the first cell of a row is
      // column A.
      column_ = UINT32_MAX;
    } else if (name == "c" && !tag.closing) {
      ++column_;
      startCell(tag);
    } else if (name == "c" && tag.closing) {
      endCell();
    } else if (name == "v" && !tag.empty) {
      inValue_ = !tag.closing;
    } else {
      // Other tags go to the inline string collector, which itself picks out "t" and "rPh".
      inline_.tag(tag);
    }
  }

  void text(std::string_view piece) override {
    if (inValue_) value_ += piece;
    if (type_ == "inlineStr") inline_.text(piece);
  }

 private:
  void startCell(const XmlTag& tag) {
    type_ = tag.attribute("t").value_or("");
    value_.clear();
    // Throws away text left over from a cell that was never closed, so it cannot show up in this
    // one.
    inline_.take();
    // Without a reference of its own, a cell is named from its place in the row: the second cell
    // of row 3 becomes "B3".
    reference_ = tag.attribute("r").value_or(columnName(column_) + std::to_string(row_));
    // An empty cell has no closing tag to clear the type, which would otherwise let text after it
    // count as inline text.
    if (tag.empty) type_.clear();
  }

  void endCell() {
    std::string text;
    if (type_ == "s") {
      const std::uint32_t index = parseNumber(trimWhiteSpace(value_), UINT32_MAX);
      if (index < shared_.size()) text = shared_[index];
    } else if (type_ == "inlineStr") {
      text = inline_.take();
    } else if (type_ == "str") {
      text = withExcelEscapesDecoded(value_);
    } else if (type_ == "b") {
      const std::string_view value = trimWhiteSpace(value_);
      text = value == "1" ? "TRUE" : value == "0" ? "FALSE" : std::string(value);
    } else {
      // A number ("n", or no type), a date ("d") or an error ("e"): the
      // stored value's text, which is what a sheet shows in the general
      // format.
      text = value_;
    }
    type_.clear();
    sink_.emit(std::string(sheetName_) + "!" + reference_, text);
  }

  std::string_view sheetName_;
  const std::vector<std::string>& shared_;
  ParagraphSink& sink_;
  std::uint32_t row_ = 0;
  std::uint32_t column_ = UINT32_MAX;
  std::string type_;
  std::string reference_;
  std::string value_;
  bool inValue_ = false;
  StringText inline_;
};

// The part a relationship's target names: relative to `folder` (with
// "../" going up a folder), or from the package's root when it starts
// with "/".
std::string partFrom(std::string_view folder, std::string_view target) {
  if (target.starts_with('/')) return std::string(target.substr(1));
  std::string part(folder);
  while (target.starts_with("../")) {
    target.remove_prefix(3);
    if (!part.empty()) part.erase(part.find_last_of('/', part.size() - 2) + 1);
  }
  return part + std::string(target);
}

// The folder of a part, with its "/": "xl/worksheets/" for a sheet.
std::string_view folderOf(std::string_view part) { return part.substr(0, part.find_last_of('/') + 1); }

// The part holding a part's relationships: "xl/worksheets/_rels/sheet1.xml.rels"
// for "xl/worksheets/sheet1.xml".
std::string relationshipsOf(std::string_view part) {
  const std::string_view folder = folderOf(part);
  return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

// Scans a part when it can be read; false when reading should stop.
bool scanPart(PartReader& parts, const std::string& name, XmlHandler& handler, ParagraphSink& sink,
              bool required = true) {
  const std::optional<std::string> xml = parts.read(name, required);
  if (!xml) return false;
  scanXml(*xml, handler);
  sink.drop();
  return !sink.stopped();
}

void readWord(PartReader& parts, ParagraphSink& sink) {
  // The main document is listed without asking whether it exists, so an archive lacking it is
  // reported as unreadable. The notes and comments are optional and listed only when planned.
  std::vector<std::string> names{"word/document.xml"};
  for (std::string_view prefix : {"word/header", "word/footer"})
    for (std::string& name : parts.numbered(prefix)) names.push_back(std::move(name));
  for (const char* name : {"word/footnotes.xml", "word/endnotes.xml", "word/comments.xml"})
    if (parts.has(name)) names.emplace_back(name);
  for (const std::string& name : names) {
    // A fresh handler per part keeps an unclosed paragraph or skipped element from affecting the
    // next part.
    ParagraphHandler handler(kWordRules, sink);
    if (!scanPart(parts, name, handler, sink)) return;
  }
}

// The comments of a sheet's cells, after its cells, each labelled with its
// cell. A cell with a threaded comment also has a comment of the older kind
// that only says where to read it, which is left out.
bool readSheetComments(PartReader& parts, const Sheet& sheet, ParagraphSink& sink) {
  const std::string_view folder = folderOf(sheet.part);
  const std::string rels = relationshipsOf(sheet.part);
  if (!parts.has(rels)) return true;
  RelationshipsHandler relationships;
  if (!scanPart(parts, rels, relationships, sink)) return false;
  std::vector<CellComment> threaded;
  std::vector<CellComment> older;
  for (const auto& [id, relationship] : relationships.targets()) {
    const bool isThreaded = relationship.type.ends_with("/threadedComment");
    if (!isThreaded && !relationship.type.ends_with("/comments")) continue;
    const std::string part = partFrom(folder, relationship.target);
    if (!parts.has(part)) continue;
    CommentsHandler handler(isThreaded ? "threadedComment" : "comment", isThreaded ? "text" : "t");
    if (!scanPart(parts, part, handler, sink)) return false;
    std::vector<CellComment>& into = isThreaded ? threaded : older;
    for (CellComment& comment : std::move(handler).comments()) into.push_back(std::move(comment));
  }
  const auto emit = [&](const CellComment& comment) {
    sink.emit(sheet.name + "!" + comment.reference + " comment", comment.text);
  };
  for (const CellComment& comment : threaded) emit(comment);
  for (const CellComment& comment : older) {
    const bool hasThread = std::any_of(threaded.begin(), threaded.end(),
                                       [&](const CellComment& t) { return t.reference == comment.reference; });
    if (!hasThread) emit(comment);
  }
  return !sink.stopped();
}

void readExcel(PartReader& parts, ParagraphSink& sink) {
  WorkbookHandler workbook;
  RelationshipsHandler relationships;
  SharedStringsHandler sharedHandler;
  if (!scanPart(parts, "xl/workbook.xml", workbook, sink) ||
      !scanPart(parts, "xl/_rels/workbook.xml.rels", relationships, sink, false) ||
      !scanPart(parts, "xl/sharedStrings.xml", sharedHandler, sink, false))
    return;
  const std::vector<std::string> shared = std::move(sharedHandler).strings();
  std::vector<Sheet> sheets = std::move(workbook).sheets();
  for (size_t i = 0; i < sheets.size(); ++i) {
    const auto target = relationships.targets().find(sheets[i].relationship);
    sheets[i].part = target != relationships.targets().end()
                         ? partFrom("xl/", target->second.target)
                         : "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
  }
  for (const Sheet& sheet : sheets) {
    if (!parts.has(sheet.part)) continue;
    WorksheetHandler handler(sheet.name, shared, sink);
    if (!scanPart(parts, sheet.part, handler, sink) || !readSheetComments(parts, sheet, sink)) return;
  }
}

// Each slide followed by the speaker notes its relationships name, as the
// notes view shows them; notes that no slide names come last.
void readPowerPoint(PartReader& parts, ParagraphSink& sink) {
  std::vector<std::string> notes = parts.inFolder("ppt/notesSlides/");
  std::vector<std::string> names;
  for (std::string& slide : parts.numbered("ppt/slides/slide")) {
    const std::string rels = relationshipsOf(slide);
    names.push_back(std::move(slide));
    if (!parts.has(rels)) continue;
    RelationshipsHandler relationships;
    if (!scanPart(parts, rels, relationships, sink)) return;
    for (const auto& [id, relationship] : relationships.targets()) {
      if (!relationship.type.ends_with("/notesSlide")) continue;
      const auto note = std::find(notes.begin(), notes.end(), partFrom(folderOf(names.back()), relationship.target));
      if (note == notes.end()) continue;
      names.push_back(std::move(*note));
      notes.erase(note);
    }
  }
  for (std::string& name : notes) names.push_back(std::move(name));
  for (const std::string& name : names) {
    ParagraphHandler handler(kSlideRules, sink);
    if (!scanPart(parts, name, handler, sink)) return;
  }
}

void readOpenDocument(PartReader& parts, ParagraphSink& sink, Kind kind) {
  ParagraphHandler handler(kOpenDocumentRules, sink);
  if (!scanPart(parts, "content.xml", handler, sink) || kind != Kind::openDocumentText) return;
  ParagraphHandler pages(kOpenDocumentPageRules, sink);
  scanPart(parts, "styles.xml", pages, sink, false);
}

}  // namespace

std::vector<std::string_view> officeDocumentExtensions() {
  std::vector<std::string_view> extensions;
  // The views point at string literals in the table, so they stay valid for the life of the
  // program.
  for (const auto& [extension, kind] : kKinds) extensions.push_back(extension);
  return extensions;
}

bool isOfficeDocument(std::string_view path) { return kindOf(path).has_value(); }

std::string shownParagraph(const OfficeParagraph& paragraph) {
  // A cell reads as "Sheet1!B2: text"; paragraphs from the other formats carry no label and are
  // shown alone.
  if (paragraph.label.empty()) return std::string(paragraph.text);
  std::string shown(paragraph.label);
  shown += ": ";
  shown += paragraph.text;
  return shown;
}

OfficeTextStatus forEachOfficeParagraph(const std::string& path, const Cancellation& cancel,
                                        const std::function<bool(const OfficeParagraph&)>& take,
                                        std::size_t pieceBytes) {
  const std::optional<Kind> kind = kindOf(path);
  if (!kind) return OfficeTextStatus::unreadable;
  if (cancel.cancelled()) return OfficeTextStatus::cancelled;
  const ZipArchive zip = openZip(path);
  if (!zip) return OfficeTextStatus::unreadable;
  PartReader parts(zip.get(), cancel);
  if (!parts.plan(*kind)) return OfficeTextStatus::unreadable;
  ParagraphSink sink(take, std::max<std::size_t>(pieceBytes, 4));
  switch (*kind) {
    case Kind::word: readWord(parts, sink); break;
    case Kind::excel: readExcel(parts, sink); break;
    case Kind::powerpoint: readPowerPoint(parts, sink); break;
    case Kind::openDocumentText:
    case Kind::openDocument: readOpenDocument(parts, sink, *kind); break;
  }
  if (parts.status() != OfficeTextStatus::complete) return parts.status();
  if (sink.tooMuch()) return OfficeTextStatus::unreadable;
  return sink.stopped() ? OfficeTextStatus::stopped : OfficeTextStatus::complete;
}
