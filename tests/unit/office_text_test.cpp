/*
 * Builds small office documents as ZIP archives in a scratch folder, runs the paragraph reader
 * over them and compares the shown paragraphs with tables of expected text. officeParagraphs
 * gathers a document's paragraphs and gives them back when the reader reports a complete pass, so
 * one comparison covers both the texts and their order. Documents that are encrypted, over a
 * limit, cut short or absent must come back as nullopt. The last test calls forEachOfficeParagraph
 * itself, because it has to tell a stopped read from a cancelled one, which officeParagraphs folds
 * into the same nullopt.
 */
#include "search/office_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "office_documents.h"
#include "tests/unit/scratch_dir.h"
#include "zip_writer.h"

namespace {

using Paragraphs = std::vector<std::string>;

// Every paragraph in its shown form; nullopt when the document is not
// read to its end.
std::optional<Paragraphs> officeParagraphs(const std::string& path) {
  Paragraphs paragraphs;
  const Cancellation never;
  const OfficeTextStatus status = forEachOfficeParagraph(path, never, [&paragraphs](const OfficeParagraph& p) {
    // The callback stores the formatted string and not the OfficeParagraph, so the collected
    // values do not depend on how long the reader keeps the paragraph's text.
    paragraphs.push_back(shownParagraph(p));
    // True asks for the next paragraph; false would end the read with the status stopped, and the
    // caller would get nullopt.
    return true;
  });
  // Paragraphs that arrived before a failure are dropped with it: a document whose body was read
  // but whose header was not counts as unread, not as a shorter document.
  if (status != OfficeTextStatus::complete) return std::nullopt;
  return paragraphs;
}

using OfficeTextTest = OfficeDocumentTest;

// Letter case does not matter: "b.XLSX" and "c.PpTx" count as much as "a.docx". The test passes
// names alone and creates no files.
TEST(OfficeDocument, KnowsTheSixKindsByExtension) {
  for (const char* path : {"a.docx", "b.XLSX", "c.PpTx", "/d/e.odt", "f.ods", "g.ODP"})
    EXPECT_TRUE(isOfficeDocument(path)) << path;
  // The ending of the last path element decides. In "c.docx.txt" that is .txt, "odt" has no dot
  // and so no extension, and in "/x.docx/y" the matching name belongs to a folder. The empty path
  // must be answered with false too.
  for (const char* path : {"a.doc", "b.zip", "c.docx.txt", "odt", "/x.docx/y", ""})
    EXPECT_FALSE(isOfficeDocument(path)) << path;
}

// Each row is one archive and the exact paragraphs it must give. Parts are stored in an order that
// differs from the expected one where order matters, so a reader that merely followed the archive
// would fail. Numbered parts sort by value: header2 comes before header10 and slide2 before
// slide10, where a comparison as text would put 10 first.
TEST_F(OfficeTextTest, ReadsEachKindsParagraphsInOrder) {
  // The body holds six paragraphs but adds four to the expected list: the empty one and the one of
  // three spaces give nothing. In the third, the tab inside the run becomes \t and the break \n,
  // giving "a\tb\nc". The last mixes a named entity, a numeric reference (8364 is the euro sign)
  // and a CDATA section, whose angle brackets are text and not a tag.
  const std::string wordBody =
      wordParagraph("Body first") +
      // A phrase cut into runs of different formatting reads as one.
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>quar</w:t></w:r><w:r><w:t xml:space=\"preserve\">terly "
      "rep</w:t></w:r><w:r><w:t>ort</w:t></w:r></w:p>"
      // Tab stops of the paragraph's properties are no tabs; those in runs are.
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>"
      "<w:p/><w:p><w:r><w:t>   </w:t></w:r></w:p>" +
      wordParagraph("Fish &amp; chips &#8364;5 <![CDATA[<raw>]]>");
  // The Excel row needs the most tracing. The workbook lists Budget first with rId7, which the
  // relationships map to sheet2.xml, so that file is read before sheet1.xml. Shared index 0 is
  // "Travel"; index 1 joins its runs to "rich" and leaves the phonetic text out. Index 99 lies
  // past the table and gives no paragraph, nor do the number 42 and the boolean. Cells without a
  // reference are placed by counting, and the empty cell takes a column too, so the third becomes
  // C1.
  const struct Row {
    const char* name;
    // The name matters as well as the entries: its extension tells the reader which kind of
    // document to expect, and some rows have it in capitals.
    std::string file;
    std::vector<ZipEntry> entries;
    Paragraphs paragraphs;
  } rows[] = {
      {"word: body, headers and footers by number, notes, comments",
       "report.DOCX",
       {{"word/footer1.xml", "<w:ftr>" + wordParagraph("Footer words") + "</w:ftr>"},
        {"word/header10.xml", "<w:hdr>" + wordParagraph("Header ten") + "</w:hdr>"},
        {"word/header2.xml", "<w:hdr>" + wordParagraph("Header two") + "</w:hdr>"},
        {"word/comments.xml",
         "<w:comments><w:comment>" + wordParagraph("A comment") + "</w:comment></w:comments>"},
        {"word/footnotes.xml",
         "<w:footnotes><w:footnote>" + wordParagraph("A footnote") + "</w:footnote></w:footnotes>"},
        {"word/document.xml", wordPart(wordBody)},
        {"word/styles.xml", "<w:styles>" + wordParagraph("Style text is no text") + "</w:styles>"}},
       {"Body first", "quarterly report", "a\tb\nc", "Fish & chips €5 <raw>", "Header two", "Header ten",
        "Footer words", "A footnote", "A comment"}},
      {"word: names of tags and attributes, field codes and deleted text are no text",
       "markup.docx",
       {{"word/document.xml",
         wordPart("<w:p><w:zebraTag w:zebra=\"zebra\"/><w:r><w:rPr><w:rStyle w:val=\"Zebra\"/></w:rPr>"
                  "<w:instrText>HYPERLINK zebra</w:instrText><w:delText>zebra</w:delText>"
                  "<w:t>plain words</w:t></w:r></w:p><!-- zebra --><?zebra?>")}},
       {"plain words"}},
      {"word: a text box once, not again from its older drawing form",
       "box.docx",
       {{"word/document.xml",
         wordPart("<w:p><w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent>" +
                  wordParagraph("Boxed") +
                  "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" +
                  wordParagraph("Boxed") +
                  "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>" +
                  wordParagraph("After"))}},
       {"Boxed", "After"}},
      {"excel: shared, rich, inline and formula strings, sheets in the workbook's order",
       "budget.xlsx",
       {{"xl/workbook.xml",
         "<workbook><sheets><sheet name=\"Budget\" sheetId=\"1\" r:id=\"rId7\"/>"
         "<sheet name=\"Notes &amp; more\" sheetId=\"2\" r:id=\"rId3\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId3\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId7\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml",
         "<sst><si><t>Travel</t></si><si><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r>"
         "<rPh><t>phonetic</t></rPh></si></sst>"},
        {"xl/worksheets/sheet2.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>42</v></c>"
         "<c r=\"C1\" t=\"s\"><v>99</v></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>inline words</t></is></c>"
         "<c r=\"B2\" t=\"str\"><f>A1&amp;\"x\"</f><v>Travelx</v></c><c r=\"C2\" t=\"b\"><v>1</v></c></row>"
         "</sheetData></worksheet>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row><c t=\"s\"><v>1</v></c><c/><c "
         "t=\"s\"><v>0</v></c></row></sheetData></worksheet>"}},
       {"Budget!A1: Travel", "Budget!A2: inline words", "Budget!B2: Travelx", "Notes & more!A1: rich",
        "Notes & more!C1: Travel"}},
      {"powerpoint: slides by number, then notes",
       "deck.pptx",
       {{"ppt/slides/slide10.xml", slidePart("Tenth")},
        {"ppt/slides/slide2.xml", slidePart("Second")},
        {"ppt/notesSlides/notesSlide1.xml", slidePart("Speaker notes")},
        {"ppt/slides/slide1.xml",
         R"(<p:sld><a:p><a:r><a:t>First</a:t></a:r><a:br/><a:r><a:t>line two</a:t></a:r></a:p></p:sld>)"},
        {"ppt/slideLayouts/slideLayout1.xml", slidePart("Layout")}},
       {"First\nline two", "Second", "Tenth", "Speaker notes"}},
      {"text document: headings, paragraphs, spans, spaces, tabs and breaks",
       "letter.odt",
       {{"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml",
         openDocumentContent("<office:text><text:h text:outline-level=\"1\">Title</text:h>"
                             "<text:p>one<text:s text:c=\"3\"/>two<text:tab/>three<text:line-break/>"
                             "<text:span text:style-name=\"zebra\">four</text:span></text:p>"
                             "<text:p/><text:tracked-changes><text:changed-region><text:deletion>"
                             "<text:p>deleted words</text:p></text:deletion></text:changed-region>"
                             "</text:tracked-changes></office:text>")}},
       {"Title", "one   two\tthree\nfour"}},
      {"spreadsheet: each cell's paragraph",
       "sheet.ODS",
       {{"content.xml",
         openDocumentContent("<office:spreadsheet><table:table table:name=\"T\"><table:table-row>"
                             "<table:table-cell><text:p>Cell one</text:p></table:table-cell>"
                             "<table:table-cell office:value=\"5\"><text:p>5</text:p></table:table-cell>"
                             "</table:table-row></table:table></office:spreadsheet>")}},
       {"Cell one", "5"}},
      {"presentation: frames' paragraphs",
       "talk.odp",
       {{"content.xml", openDocumentContent("<office:presentation><draw:page><draw:frame><draw:text-box>"
                                            "<text:p>Slide words</text:p></draw:text-box></draw:frame>"
                                            "</draw:page></office:presentation>")}},
       {"Slide words"}},
  };
  for (const Row& row : rows) {
    const std::optional<Paragraphs> got = officeParagraphs(write(row.file, row.entries));
    // The assertion must come before *got, since reading an empty optional is undefined. It also
    // ends the whole test, so rows after a failing one are not tried.
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(*got, row.paragraphs) << row.name;
  }
}

// Whatever is wrong with a document, the result is nullopt and not a partial list. An encrypted
// header is enough to fail a document whose body is open, and a header without a main part is not
// read as a document of its own.
TEST_F(OfficeTextTest, GivesNothingForUnreadableDocuments) {
  // One byte more than the limit in padding alone, so the part is too large whatever the length of
  // the XML in front of it. Spaces after the root element keep the XML well formed, which leaves
  // size as the reason to refuse it.
  const std::string overLimit(kOfficeXmlLimit + 1, ' ');
  // Two such parts pass the limit together, which shows that sizes are added up across parts. With
  // a limit of 100 this would be 51 bytes, and two of them 102.
  const std::string half(kOfficeXmlLimit / 2 + 1, ' ');
  const struct Row {
    const char* name;
    // An entry's third value is the password it is encrypted with; entries without one are stored
    // open.
    std::vector<ZipEntry> entries;
  } rows[] = {
      {"encrypted main part", {{"word/document.xml", wordPart(wordParagraph("secret")), "password"}}},
      {"encrypted header",
       {{"word/document.xml", wordPart(wordParagraph("open"))},
        {"word/header1.xml", wordParagraph("secret"), "password"}}},
      {"main part over the limit", {{"word/document.xml", wordPart(wordParagraph("big")) + overLimit}}},
      {"parts together over the limit",
       {{"word/document.xml", wordPart(wordParagraph("big")) + half}, {"word/footer1.xml", half}}},
      {"no main part", {{"word/header1.xml", wordParagraph("header only")}}},
  };
  // The rows share one file name, so each document has to be read before the next is written.
  for (const Row& row : rows) EXPECT_FALSE(officeParagraphs(write("doc.docx", row.entries))) << row.name;

  // Small XML whose cells all name one long shared string.
  const std::string named = "<c t=\"s\"><v>0</v></c>";
  std::string cells;
  // Each cell yields the full 1 MiB string, so one cell more than the limit holds in MiB goes past
  // it. If the limit were 8 MiB, nine cells would give 9 MiB of text from a single stored string.
  for (size_t i = 0; i < kOfficeTextLimit / (1024 * 1024) + 1; ++i) cells += named;
  const std::string longString(1024 * 1024, 'a');
  EXPECT_FALSE(
      officeParagraphs(write("repeated.xlsx", excelWorkbook("<row>" + cells + "</row>", {longString}))))
      << "one shared string named past the text limit";
  // Naming a shared string twice is fine in itself; the total length is what gets a workbook
  // refused. The cells carry no references, so they are counted as A1 and B1, and the sheet is
  // found although this workbook has no relationships part.
  EXPECT_EQ(officeParagraphs(write("twice.xlsx", excelWorkbook("<row>" + named + named + "</row>", {"x"}))),
            (Paragraphs{"Sheet1!A1: x", "Sheet1!B1: x"}));

  const std::string whole = write("whole.docx", wordDocument("some text"));
  std::string bytes = readWhole(whole);
  const std::string cut = (dir_ / "cut.docx").string();
  // A ZIP archive keeps its directory at the end, so the first half has entry data but no list of
  // entries to open it by.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream((dir_ / "plain.docx").string(), std::ios::binary) << "just some text, no archive";
  // The first match is the name in the entry's local header, ahead of its data. The name has 17
  // characters, so an offset of 40 is the 24th byte after it. XOR with a nonzero mask changes the
  // byte whatever its value was.
  bytes[bytes.find("word/document.xml") + 40] ^= 0x55;  // inside the compressed data
  const std::string damaged = (dir_ / "damaged.docx").string();
  std::ofstream(damaged, std::ios::binary) << bytes;
  // Two of these paths were never created: missing.docx, and x.txt, whose extension is not an
  // office one either.
  for (const std::string& path :
       {cut, (dir_ / "plain.docx").string(), (dir_ / "missing.docx").string(), dir_.string() + "/x.txt"})
    EXPECT_FALSE(officeParagraphs(path)) << path;
  // A damaged stream may still inflate to something; it must not crash.
  officeParagraphs(damaged);
}

// One archive of two slides with a paragraph each serves three reads, which differ in who ends
// them: the callback, a cancellation made beforehand, and one made from inside the callback.
TEST_F(OfficeTextTest, StopsWhenAskedAndWhenCancelled) {
  const std::string path = write(
      "two.pptx", {{"ppt/slides/slide1.xml", slidePart("one")}, {"ppt/slides/slide2.xml", slidePart("two")}});
  std::vector<std::string> seen;
  const Cancellation running;
  EXPECT_EQ(forEachOfficeParagraph(path, running,
                                   [&](const OfficeParagraph& p) {
                                     seen.emplace_back(p.text);
                                     // False after the first paragraph must end the read there, so
                                     // "two" may not appear in seen.
                                     return false;
                                   }),
            OfficeTextStatus::stopped);
  EXPECT_EQ(seen, Paragraphs{"one"});

  const Cancellation stopped;
  // The cancellation is set before the read starts, so the callback must not run even once, though
  // it would have asked for more.
  stopped.cancel();
  seen.clear();
  EXPECT_EQ(forEachOfficeParagraph(path, stopped,
                                   [&](const OfficeParagraph& p) {
                                     seen.emplace_back(p.text);
                                     return true;
                                   }),
            OfficeTextStatus::cancelled);
  EXPECT_TRUE(seen.empty());

  // Cancelled between parts: the first slide's text came, the second's not.
  const Cancellation later;
  seen.clear();
  EXPECT_EQ(forEachOfficeParagraph(path, later,
                                   [&](const OfficeParagraph& p) {
                                     seen.emplace_back(p.text);
                                     // The callback cancels but still returns true, so the result
                                     // has to be cancelled and not stopped. With one paragraph per
                                     // slide, this shows that the cancellation is noticed before
                                     // the second slide's text is handed over.
                                     later.cancel();
                                     return true;
                                   }),
            OfficeTextStatus::cancelled);
  EXPECT_EQ(seen, Paragraphs{"one"});
}

}  // namespace
