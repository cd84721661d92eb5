/*
 * Writes small office documents as ZIP archives, reads them back through forEachOfficeParagraph
 * and compares the paragraphs that arrive, in order, with the expected ones. Table rows hold an
 * archive's entries beside its expected text; expectParagraphs writes a row into the scratch
 * folder and reads it through officeParagraphs, which yields a list only when the reader reports a
 * complete read. The tests for pieces, stopping and cancelling call the reader directly, because
 * they need its status, its continued flag or its callback. Expected texts are exact, so a change
 * in spacing, order or labels shows up here.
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
  // Filled by the callback during the read, so after a failure it may already hold the first
  // paragraphs. They are dropped with it: a nullopt says that the read did not finish, not that
  // nothing was handed over.
  Paragraphs paragraphs;
  // Not cancelled anywhere in this function, so a status other than complete has to come from the
  // document and its reading.
  const Cancellation never;
  const OfficeTextStatus status = forEachOfficeParagraph(path, never, [&paragraphs](const OfficeParagraph& p) {
    // The shown form carries what the bare text lacks, such as the cell label in "Budget!A1:
    // Travel".
    paragraphs.push_back(shownParagraph(p));
    // True asks for the next paragraph. False would end the read with the status stopped, which
    // the check below would turn into nullopt.
    return true;
  });
  if (status != OfficeTextStatus::complete) return std::nullopt;
  return paragraphs;
}

// A document written from its parts and the paragraphs read from it.
struct DocumentRow {
  // Printed with a failed expectation, since the rows of a test share the same few source lines.
  const char* name;
  // The extension decides how the archive is read, so it has to fit the entries. Some rows write
  // it in capitals to show that case does not matter.
  std::string file;
  // Written in this order, which is often not the reading order, so that a reader merely following
  // the archive would fail.
  std::vector<ZipEntry> entries;
  // What must come out, in reading order. A paragraph missing here but present in the entries is a
  // claim too: it must not be read.
  Paragraphs paragraphs;
};

class OfficeTextTest : public OfficeDocumentTest {
 protected:
  // ASSERT_TRUE returns from this helper only, not from the test that called it. An unreadable row
  // is therefore reported, its comparison is skipped so that an empty optional is not
  // dereferenced, and the caller's loop goes on with the next row.
  void expectParagraphs(const DocumentRow& row) {
    const std::optional<Paragraphs> got = officeParagraphs(write(row.file, row.entries));
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(*got, row.paragraphs) << row.name;
  }
};

// Needs no files, only names, hence TEST without the fixture. The refused names mark the edges: an
// older extension that merely starts alike, an office extension that is not the last one, the bare
// word "odt" without a dot, an extension on a folder instead of the file, and the empty path.
TEST(OfficeDocument, KnowsTheSixKindsByExtension) {
  for (const char* path : {"a.docx", "b.XLSX", "c.PpTx", "/d/e.odt", "f.ods", "g.ODP"})
    EXPECT_TRUE(isOfficeDocument(path)) << path;
  for (const char* path : {"a.doc", "b.zip", "c.docx.txt", "odt", "/x.docx/y", ""})
    EXPECT_FALSE(isOfficeDocument(path)) << path;
}

TEST_F(OfficeTextTest, ReadsEachKindsParagraphsInOrder) {
  // Six paragraphs, of which four are expected: the empty one and the one of three spaces leave
  // nothing. The runs "quar", "terly rep" and "ort" join to "quarterly report"; the tab and break
  // inside a run give "a\tb\nc". The last one mixes a named entity, a numeric one (&#8364; is the
  // euro sign) and a CDATA section, whose "<raw>" is text and not a tag.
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
  // header10 stands before header2 in the archive, and sorts before it as plain text, so only
  // comparing the numbers gives the expected order. In the workbook, Budget comes first although
  // its rId7 leads to sheet2.xml. Its C1 names shared string 99 where there are only two, and
  // yields no paragraph. The cells of the second sheet carry no reference and are counted instead:
  // the empty one takes B1, so the third becomes C1. The phonetic text of a shared string is left
  // out.
  const DocumentRow rows[] = {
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
       {"Budget!A1: Travel", "Budget!B1: 42", "Budget!A2: inline words", "Budget!B2: Travelx", "Budget!C2: TRUE",
        "Notes & more!A1: rich", "Notes & more!C1: Travel"}},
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
  // Rows do not depend on each other. Their file names differ, as they all go into the same
  // scratch folder.
  for (const DocumentRow& row : rows) expectParagraphs(row);
}

// Found on real documents: a footnote's body read into the paragraph around
// it glued words ("aprspass1Web") and split the host in two; a comment
// brought its author and date along; page headers of a text, numbers in a
// sheet and cell comments were never read; a CR inside a cell stayed.
TEST_F(OfficeTextTest, ReadsEachPartAsItsReaderShowsIt) {
  // The citation stays in the line, giving "Run aprspass1 program first.", while the note's body
  // follows as a paragraph of its own. The same holds for the annotation, without its creator and
  // date, and for the two paragraphs of the text box. The frame's title and description are not
  // expected at all, and the text on both sides of the frame closes up to "Framed here".
  const std::string openDocumentText =
      "<office:text><text:p>Run aprspass<text:note text:note-class=\"footnote\">"
      "<text:note-citation>1</text:note-citation><text:note-body><text:p>Web site of the project</text:p>"
      "</text:note-body></text:note> program first.</text:p>"
      "<text:p>Before<office:annotation><dc:creator>Ana Lopez</dc:creator><dc:date>2024-05-01T00:00:00</dc:date>"
      "<text:p>we should check</text:p></office:annotation> after, dated <text:date>May 1</text:date></text:p>"
      "<text:p>Framed <draw:frame><svg:title>Logo</svg:title><svg:desc>A blue fish</svg:desc>"
      "<draw:text-box><text:p>Box one</text:p><text:p>Box two</text:p></draw:text-box></draw:frame>here</text:p>"
      "</office:text>";
  // Only the master page's header and footers count: a paragraph in an ordinary style is skipped,
  // and so is the footer with display set to false. Two rows share this part. The text document
  // must show "Running head" and "Left foot", the spreadsheet neither.
  const std::string pageStyles =
      "<office:document-styles><office:styles><style:style><text:p>not on a page</text:p></style:style>"
      "</office:styles><office:master-styles><style:master-page><style:header><text:p>Running head</text:p>"
      "</style:header><style:footer style:display=\"false\"><text:p>hidden foot</text:p></style:footer>"
      "<style:footer-left><text:p>Left foot</text:p></style:footer-left></style:master-page>"
      "</office:master-styles></office:document-styles>";
  // Covers both ways to write a target. "../comments1.xml" is relative to the sheet's folder
  // xl/worksheets and so means xl/comments1.xml; the one with a leading slash starts at the root
  // of the archive.
  const std::string sheetRels =
      "<Relationships><Relationship Id=\"r1\" Type=\"http://x/relationships/comments\" "
      "Target=\"../comments1.xml\"/><Relationship Id=\"r2\" Type=\"http://x/2017/relationships/threadedComment\" "
      "Target=\"/xl/threadedComments/threadedComment1.xml\"/></Relationships>";
  // The shared string has a line end as raw CR LF and another as _x000D__x000A_; both must become
  // one "\n". _x005F_ stands for an underscore, so _x005F_x0041_ reads as the literal _x0041_ and
  // must not be decoded a second time into "A". _xD83D__xDC1F_ is a surrogate pair that has to be
  // joined into one character, U+1F41F, the same four UTF-8 bytes that stand before the equals
  // sign. B1 stays 45292, the stored number.
  std::vector<ZipEntry> workbook = excelWorkbook(
      "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>16.46</v></c><c r=\"B1\" t=\"n\"><v>45292</v></c>"
      "<c r=\"C1\" t=\"b\"><v>0</v></c><c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E1\" t=\"s\"><v>0</v></c>"
      "<c r=\"F1\" t=\"str\"><f>X</f><v>a_x000D__x000A_b</v></c></row>",
      {"one\r\ntwo_x000D__x000A_three_x005F_x0041_ \xF0\x9F\x90\x9F=_xD83D__xDC1F_"});
  // Without this part nothing ties the two comment parts below to Sheet1.
  workbook.push_back({"xl/worksheets/_rels/sheet1.xml.rels", sheetRels});
  // B1 has an entry here and in the threaded part. Only the threaded texts are expected for it, so
  // this placeholder must give way, while A1, which has no thread, keeps its comment. The author's
  // name is not part of the text.
  workbook.push_back({"xl/comments1.xml",
                      "<comments><authors><author>Ana</author></authors><commentList>"
                      "<comment ref=\"A1\" authorId=\"0\"><text><r><t>Check the total</t></r></text></comment>"
                      "<comment ref=\"B1\" authorId=\"0\"><text><t>[Threaded comment] see elsewhere</t></text>"
                      "</comment></commentList></comments>"});
  // The reply is expected as a separate comment under the same cell label, after the one it
  // answers. Threaded comments come before the plain ones, hence B1 before A1 in the expected
  // list.
  workbook.push_back({"xl/threadedComments/threadedComment1.xml",
                      "<ThreadedComments><threadedComment ref=\"B1\" id=\"{1}\"><text>Is this the date?</text>"
                      "</threadedComment><threadedComment ref=\"B1\" id=\"{2}\" parentId=\"{1}\">"
                      "<text>Yes</text></threadedComment></ThreadedComments>"});
  // Word's marks are counted, not taken from the ids: footnote 2 reads as 1, the endnote has its
  // own count and is also 1, the custom mark shows "*" and uses up no number, so footnote 4 reads
  // as 2. Together that is "See1 and1*2 end". For the slides the relationships cross on purpose,
  // slide 1 pointing to notesSlide2 and slide 2 to notesSlide1, so pairing by equal numbers would
  // fail.
  const DocumentRow rows[] = {
      {"text: notes, comments and frames as paragraphs of their own, page headers and footers",
       "notes.odt",
       {{"content.xml", openDocumentContent(openDocumentText)}, {"styles.xml", pageStyles}},
       {"Run aprspass1 program first.", "Web site of the project", "Before after, dated May 1", "we should check",
        "Framed here", "Box one", "Box two", "Running head", "Left foot"}},
      {"spreadsheet: a page style's header is no text of its sheets",
       "sheet.ods",
       {{"content.xml", openDocumentContent("<office:spreadsheet><text:p>Cell</text:p></office:spreadsheet>")},
        {"styles.xml", pageStyles}},
       {"Cell"}},
      {"word: note references read as their numbers, a custom mark as written, text boxes apart",
       "marks.docx",
       {{"word/document.xml",
         wordPart("<w:p><w:r><w:t>See</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r>"
                  "<w:r><w:t xml:space=\"preserve\"> and</w:t></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r>"
                  "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"3\"/><w:t>*</w:t></w:r>"
                  "<w:r><w:footnoteReference w:id=\"4\"/></w:r>"
                  "<w:r><w:drawing><w:txbxContent>" +
                  wordParagraph("Boxed") + "</w:txbxContent></w:drawing><w:t xml:space=\"preserve\"> end</w:t></w:r></w:p>")},
        {"word/footnotes.xml",
         "<w:footnotes><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
         "</w:footnote><w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\">"
         " Web site</w:t></w:r></w:p></w:footnote></w:footnotes>"}},
       {"See1 and1*2 end", "Boxed", "Web site"}},
      {"powerpoint: each slide followed by its own notes, notes of no slide last",
       "notes.pptx",
       {{"ppt/slides/slide1.xml", slidePart("First slide")},
        {"ppt/slides/slide2.xml", slidePart("Second slide")},
        {"ppt/slides/_rels/slide1.xml.rels",
         "<Relationships><Relationship Id=\"rId2\" Type=\"http://x/relationships/notesSlide\" "
         "Target=\"../notesSlides/notesSlide2.xml\"/></Relationships>"},
        {"ppt/slides/_rels/slide2.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/relationships/slideLayout\" "
         "Target=\"../slideLayouts/slideLayout1.xml\"/><Relationship Id=\"rId2\" "
         "Type=\"http://x/relationships/notesSlide\" Target=\"/ppt/notesSlides/notesSlide1.xml\"/></Relationships>"},
        {"ppt/notesSlides/notesSlide1.xml", slidePart("Notes of the second")},
        {"ppt/notesSlides/notesSlide2.xml", slidePart("Notes of the first")},
        {"ppt/notesSlides/notesSlide3.xml", slidePart("Notes of no slide")}},
       {"First slide", "Notes of the first", "Second slide", "Notes of the second", "Notes of no slide"}},
      {"excel: numbers, dates, booleans and errors as stored, escapes and line ends, comments by cell",
       "values.xlsx",
       workbook,
       {"Sheet1!A1: 16.46", "Sheet1!B1: 45292", "Sheet1!C1: FALSE", "Sheet1!D1: #DIV/0!",
        "Sheet1!E1: one\ntwo\nthree_x0041_ \xF0\x9F\x90\x9F=\xF0\x9F\x90\x9F", "Sheet1!F1: a\nb",
        "Sheet1!B1 comment: Is this the date?", "Sheet1!B1 comment: Yes", "Sheet1!A1 comment: Check the total"}},
  };
  for (const DocumentRow& row : rows) expectParagraphs(row);
}

TEST_F(OfficeTextTest, HandsLongParagraphsInPiecesAsTheyAreRead) {
  struct Piece {
    std::string shown;
    // False on the first piece of a paragraph, true on those after it; this is how a caller tells
    // a new paragraph from the rest of the last one.
    bool continued;
    // Lets EXPECT_EQ below compare whole vectors of pieces, text and flag together.
    bool operator==(const Piece&) const = default;
  };
  using Pieces = std::vector<Piece>;
  // Pieces hold at most 8 bytes, not counting the cell label. In "abcdefg€z" the euro sign takes
  // three bytes and would end at byte 10, so the cut falls before it and the first piece has only
  // 7. Twenty spaces between x and y split into 7, 8 and 5. Blanks are trimmed at the ends of the
  // paragraph, not of a piece: "nderful " keeps its space. The inner paragraph waits until the
  // outer one has ended. wordDocument puts its argument inside a w:t element, which is why some
  // strings close a run and open another.
  const struct Row {
    const char* name;
    std::string file;
    std::vector<ZipEntry> entries;
    Pieces pieces;
  } rows[] = {
      {"runs joined and cut, the paragraph's ends trimmed",
       "runs.docx",
       wordDocument("  Hello won</w:t></w:r><w:r><w:t xml:space=\"preserve\">derful world  "),
       {{"Hello wo", false}, {"nderful ", true}, {"world", true}}},
      {"a short paragraph whole, then a long one",
       "two.pptx",
       {{"ppt/slides/slide1.xml", slidePart("short") + slidePart("abcdefg\xE2\x82\xACz")}},
       {{"short", false}, {"abcdefg", false}, {"\xE2\x82\xACz", true}}},
      {"a cell's label on every piece",
       "cells.xlsx",
       excelWorkbook("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"abcdefghijkl"}),
       {{"Sheet1!A1: abcdefgh", false}, {"Sheet1!A1: ijkl", true}}},
      {"spaces that elements stand for, a blank piece among them",
       "spaces.odt",
       {{"content.xml",
         openDocumentContent("<office:text><text:p>x<text:s text:c=\"20\"/>y</text:p></office:text>")}},
       {{"x       ", false}, {"        ", true}, {"     y", true}}},
      {"a paragraph inside another after it, both in pieces",
       "frame.odt",
       {{"content.xml", openDocumentContent(
                            "<office:text><text:p>outer words<draw:frame><draw:text-box><text:p>inner "
                            "text here</text:p></draw:text-box></draw:frame> go on</text:p></office:text>")}},
       {{"outer wo", false}, {"rds go o", true}, {"n", true}, {"inner te", false}, {"xt here", true}}},
      {"a CR and a LF in two runs are one line feed",
       "lines.docx",
       wordDocument("abc&#13;</w:t></w:r><w:r><w:t>&#10;defghij"),
       {{"abc\ndefg", false}, {"hij", true}}},
  };
  for (const Row& row : rows) {
    Pieces got;
    const Cancellation never;
    // The last argument, 8, is the piece size that the expected cuts are worked out from; changing
    // it means redoing the pieces in every row.
    EXPECT_EQ(forEachOfficeParagraph(
                  write(row.file, row.entries), never,
                  [&got](const OfficeParagraph& p) {
                    // Stores the text as a string of its own together with the flag, so the
                    // comparison does not rely on the paragraph after the callback has returned.
                    got.push_back({shownParagraph(p), p.continued});
                    return true;
                  },
                  8),
              OfficeTextStatus::complete)
        << row.name;
    EXPECT_EQ(got, row.pieces) << row.name;
  }
}

TEST_F(OfficeTextTest, GivesNothingForUnreadableDocuments) {
  // One byte over the limit even before the XML in front of it is counted.
  const std::string overLimit(kOfficeXmlLimit + 1, ' ');
  // Two of these always pass the limit together, whether it is even or odd: for 101 each is 51, in
  // sum 102. This checks that sizes are added up across the parts.
  const std::string half(kOfficeXmlLimit / 2 + 1, ' ');
  const struct Row {
    const char* name;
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
  // One bad part is enough to refuse the document: the row with the encrypted header has a main
  // part that is perfectly readable.
  for (const Row& row : rows) EXPECT_FALSE(officeParagraphs(write("doc.docx", row.entries))) << row.name;

  // Small XML whose cells all name one long shared string.
  const std::string named = "<c t=\"s\"><v>0</v></c>";
  // The XML stays small, so the limit on its size does not catch this; the text handed out has to
  // be counted each time the string is used. With a text limit of 10 MiB, say, the loop would make
  // 11 cells of 1 MiB each, one more than fits.
  std::string cells;
  for (size_t i = 0; i < kOfficeTextLimit / (1024 * 1024) + 1; ++i) cells += named;
  const std::string longString(1024 * 1024, 'a');
  EXPECT_FALSE(
      officeParagraphs(write("repeated.xlsx", excelWorkbook("<row>" + cells + "</row>", {longString}))))
      << "one shared string named past the text limit";
  // The counterpart: naming a shared string twice is fine as long as the text stays small. The
  // cells have no references and are labelled A1 and B1 by position.
  EXPECT_EQ(officeParagraphs(write("twice.xlsx", excelWorkbook("<row>" + named + named + "</row>", {"x"}))),
            (Paragraphs{"Sheet1!A1: x", "Sheet1!B1: x"}));

  const std::string whole = write("whole.docx", wordDocument("some text"));
  std::string bytes = readWhole(whole);
  const std::string cut = (dir_ / "cut.docx").string();
  // A ZIP archive keeps its directory at the end, so the first half has lost it. The unnamed
  // stream closes at the end of this statement, so the file is complete before it is read. This
  // copy is made before the byte below is flipped and fails for its length alone.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream((dir_ / "plain.docx").string(), std::ios::binary) << "just some text, no archive";
  // The first match is the name in front of the entry's data, as the archive's directory repeats
  // it only later. The name has 17 characters, so 40 lands 23 bytes behind it. XOR with a value
  // other than zero is sure to change the byte.
  bytes[bytes.find("word/document.xml") + 40] ^= 0x55;  // inside the compressed data
  const std::string damaged = (dir_ / "damaged.docx").string();
  std::ofstream(damaged, std::ios::binary) << bytes;
  // The last two paths are never written, and the final one does not have an office extension
  // either.
  for (const std::string& path :
       {cut, (dir_ / "plain.docx").string(), (dir_ / "missing.docx").string(), dir_.string() + "/x.txt"})
    EXPECT_FALSE(officeParagraphs(path)) << path;
  // A damaged stream may still inflate to something; it must not crash.
  officeParagraphs(damaged);
}

TEST_F(OfficeTextTest, StopsWhenAskedAndWhenCancelled) {
  const std::string path = write(
      "two.pptx", {{"ppt/slides/slide1.xml", slidePart("one")}, {"ppt/slides/slide2.xml", slidePart("two")}});
  std::vector<std::string> seen;
  const Cancellation running;
  // The callback refuses the first paragraph, so the second slide must not be handed over. The
  // status is stopped, not cancelled: callers can tell their own wish to end from a cancellation.
  EXPECT_EQ(forEachOfficeParagraph(path, running,
                                   [&](const OfficeParagraph& p) {
                                     seen.emplace_back(p.text);
                                     return false;
                                   }),
            OfficeTextStatus::stopped);
  EXPECT_EQ(seen, Paragraphs{"one"});

  const Cancellation stopped;
  // Cancelled before the read begins, so the callback must not run even once, although it would
  // ask for more. cancel() can be called on a const object, which lets the reader take its
  // cancellation as const too.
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
  // Emptied again so that the final comparison sees this read alone.
  seen.clear();
  EXPECT_EQ(forEachOfficeParagraph(path, later,
                                   [&](const OfficeParagraph& p) {
                                     seen.emplace_back(p.text);
                                     // Cancels from within the callback, which then still returns
                                     // true. The end of the read can therefore only come from the
                                     // cancellation, and it has to be noticed before the second
                                     // slide's paragraph is handed over.
                                     later.cancel();
                                     return true;
                                   }),
            OfficeTextStatus::cancelled);
  EXPECT_EQ(seen, Paragraphs{"one"});
}

}  // namespace
