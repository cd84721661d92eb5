#include "search/pdf_text.h"

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/random_access_file.h"
#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a reading waiting for its turn looks at its cancellation.
constexpr std::chrono::milliseconds kTurnPoll{50};
// Bytes the library reads from the file at a time.
constexpr std::size_t kStreamBuffer = 64 * 1024;

// The document's bytes as the library reads them: through our own file
// reading, so that a path is opened in UTF-8 on both systems and only a
// regular file is read. The file is shared by every sub-stream of one
// document, all read on the one thread that reads the document.
class FileBytes final : public BaseStream {
 public:
  FileBytes(std::shared_ptr<RandomAccessFile> file, Goffset fileSize, Goffset start, bool limited, Goffset length,
            Object&& dict)
      : BaseStream(std::move(dict), length),
        file_(std::move(file)),
        fileSize_(fileSize),
        start_(start),
        limited_(limited),
        offset_(start),
        bufPos_(start) {}

  BaseStream* copy() override { return new FileBytes(file_, fileSize_, start_, limited_, length, dict.copy()); }
  Stream* makeSubStream(Goffset start, bool limited, Goffset length, Object&& dict) override {
    return new FileBytes(file_, fileSize_, start, limited, length, std::move(dict));
  }
  StreamKind getKind() const override { return strFile; }
  void reset() override {
    savePos_ = offset_;
    saved_ = true;
    offset_ = bufPos_ = start_;
    drop();
  }
  void close() override {
    if (saved_) offset_ = savePos_;
    saved_ = false;
  }
  int getChar() override { return (next_ < end_ || fill()) ? static_cast<unsigned char>(buf_[next_++]) : EOF; }
  int lookChar() override { return (next_ < end_ || fill()) ? static_cast<unsigned char>(buf_[next_]) : EOF; }
  Goffset getPos() override { return bufPos_ + static_cast<Goffset>(next_); }
  void setPos(Goffset pos, int dir) override {
    offset_ = bufPos_ = dir >= 0 ? pos : fileSize_ - std::min(pos, fileSize_);
    drop();
  }
  Goffset getStart() override { return start_; }
  void moveStart(Goffset delta) override {
    start_ += delta;
    bufPos_ = start_;
    drop();
  }
  int getUnfilteredChar() override { return getChar(); }
  void unfilteredReset() override { reset(); }

 private:
  bool hasGetChars() override { return true; }
  int getChars(int count, unsigned char* out) override {
    int done = 0;
    while (done < count && (next_ < end_ || fill())) {
      const std::size_t n = std::min(end_ - next_, static_cast<std::size_t>(count - done));
      std::memcpy(out + done, buf_.get() + next_, n);
      next_ += n;
      done += static_cast<int>(n);
    }
    return done;
  }

  void drop() { next_ = end_ = 0; }

  bool fill() {
    bufPos_ += static_cast<Goffset>(end_);
    drop();
    std::size_t want = kStreamBuffer;
    if (limited_) {
      if (bufPos_ >= start_ + length) return false;
      want = static_cast<std::size_t>(std::min<Goffset>(want, start_ + length - bufPos_));
    }
    if (!buf_) buf_ = std::make_unique<char[]>(kStreamBuffer);
    const std::int64_t got = offset_ < 0 ? -1 : file_->readAt(offset_, buf_.get(), want);
    if (got <= 0) return false;
    offset_ += got;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  std::shared_ptr<RandomAccessFile> file_;
  Goffset fileSize_;
  Goffset start_;
  bool limited_;
  Goffset offset_;  // where the next fill reads
  Goffset bufPos_;  // the file position of buf_[0]
  Goffset savePos_ = 0;
  bool saved_ = false;
  std::unique_ptr<char[]> buf_;  // made on the first read: most sub-streams are never read
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// The library's settings are one object for the process, made before the
// first document is opened; its complaints about damaged files would only
// fill standard error.
void preparePdfLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    setErrorCallback([](ErrorCategory, Goffset, const char*) {});
  });
}

std::optional<ConcurrencyLimit::Slot> waitForTurn(const Cancellation& cancel) {
  while (!cancel.cancelled()) {
    std::optional<ConcurrencyLimit::Slot> turn = pdfReadLimit().enter(kTurnPoll);
    if (turn) return turn;
  }
  return std::nullopt;
}

std::unique_ptr<PDFDoc> openPdf(const std::string& path) {
  std::optional<RandomAccessFile> opened = RandomAccessFile::open(path);
  FileInfo info;
  if (!opened || !opened->info(info) || !info.isRegular || info.size > kPdfFileLimit) return nullptr;
  auto file = std::make_shared<RandomAccessFile>(std::move(*opened));
  // The library takes the stream over; without passwords it tries the
  // empty user password, which is how most "protected" PDFs are locked.
  auto doc = std::make_unique<PDFDoc>(new FileBytes(file, info.size, 0, false, info.size, Object(objNull)));
  if (!doc->isOk()) return nullptr;
  return doc;
}

// The letters a typographic ligature stands for, or nullptr.
const char* ligatureLetters(Unicode c) {
  switch (c) {
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05:  // long s + t
    case 0xFB06: return "st";
    default: return nullptr;
  }
}

void appendShown(std::string& out, Unicode c) {
  if (const char* letters = ligatureLetters(c)) {
    out += letters;
  } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
    out += ' ';
  } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    appendUtf8(out, 0xFFFD);
  } else {
    appendUtf8(out, c);
  }
}

// The line's words, a space where the page leaves a gap, trimmed.
std::string lineText(const TextLine& line) {
  std::string out;
  for (const TextWord* word = line.getWords(); word; word = word->getNext()) {
    for (int i = 0; i < word->getLength(); ++i) appendShown(out, *word->getChar(i));
    if (word->getSpaceAfter() && word->getNext()) out += ' ';
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

// The text layout keeps every character of a page until the page ends, some
// hundred bytes each: a content stream that a filter expands hugely could
// show billions. Past kPdfPageCharLimit characters the page is given up.
class BoundedTextOutput final : public TextOutputDev {
 public:
  BoundedTextOutput() : TextOutputDev(nullptr, false, 0, false, false) {}  // reading order, not layout

  void startPage(int page, GfxState* state, XRef* xref) override {
    chars_ = 0;
    TextOutputDev::startPage(page, state, xref);
  }
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                CharCode c, int nBytes, const Unicode* u, int uLen) override {
    if (++chars_ > kPdfPageCharLimit) return;
    TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
  }
  bool tooLong() const { return chars_ > kPdfPageCharLimit; }

 private:
  std::size_t chars_ = 0;  // on the page being drawn
};

// What the drawing of a page looks at between its operators.
struct PageWatch {
  const Cancellation* cancel;
  Clock::time_point deadline;
  const BoundedTextOutput* out;
  bool overTime() const { return cancel->cancelled() || Clock::now() >= deadline; }
  bool over() const { return overTime() || out->tooLong(); }
};

}  // namespace

ConcurrencyLimit& pdfReadLimit() {
  static ConcurrencyLimit limit(kPdfReadsAtOnce);
  return limit;
}

bool isPdfDocument(std::string_view path) {
  return path.size() >= 4 && toLower(path.substr(path.size() - 4)) == ".pdf";
}

PdfTextStatus forEachPdfLine(const std::string& path, const Cancellation& cancel,
                             const std::function<bool(const PdfLine&)>& take) {
  const std::optional<ConcurrencyLimit::Slot> turn = waitForTurn(cancel);
  if (!turn) return PdfTextStatus::cancelled;
  preparePdfLibrary();
  const Clock::time_point deadline = Clock::now() + kPdfTimeBudget;
  const std::unique_ptr<PDFDoc> doc = openPdf(path);
  if (!doc) return PdfTextStatus::unreadable;
  // Reading order, not the page's physical layout: columns one after the
  // other.
  BoundedTextOutput out;
  if (!out.isOk()) return PdfTextStatus::unreadable;
  const PageWatch watch{&cancel, deadline, &out};
  const auto stop = [](void* data) { return static_cast<const PageWatch*>(data)->over(); };
  std::size_t total = 0;
  for (int page = 1; page <= doc->getNumPages(); ++page) {
    if (cancel.cancelled()) return PdfTextStatus::cancelled;
    if (watch.overTime()) return PdfTextStatus::unreadable;
    doc->displayPage(&out, page, 72, 72, 0, true, false, false, stop, const_cast<PageWatch*>(&watch));
    if (cancel.cancelled()) return PdfTextStatus::cancelled;
    if (watch.over()) return PdfTextStatus::unreadable;
    for (const TextFlow* flow = out.getFlows(); flow; flow = flow->getNext())
      for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
        for (const TextLine* line = block->getLines(); line; line = line->getNext()) {
          const std::string text = lineText(*line);
          if (text.empty()) continue;
          total += text.size();
          if (total > kPdfTextLimit) return PdfTextStatus::unreadable;
          if (!take(PdfLine{page, text})) return PdfTextStatus::stopped;
        }
  }
  return PdfTextStatus::complete;
}
