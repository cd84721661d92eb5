// Small office documents of the six kinds, built as ZIP archives for the
// tests, with `text` placed where each kind keeps its words.
import { zip } from './zip.mjs';

const wordParagraph = (text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
const wordPart = (body) =>
  '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
  `<w:body>${body}</w:body></w:document>`;
const slidePart = (text) => `<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>${text}</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>`;
const openDocument = (body) =>
  `<office:document-content xmlns:office="o" xmlns:text="t" xmlns:table="ta"><office:body>${body}</office:body></office:document-content>`;

// A Word document whose main text is the given paragraphs (XML of each,
// or plain text), with a header holding `header`.
export function docx(paragraphs, header = 'Page header') {
  const body = paragraphs.map((p) => (p.startsWith('<') ? p : wordParagraph(p))).join('');
  return zip([
    ['[Content_Types].xml', '<Types/>'],
    ['word/document.xml', wordPart(body)],
    ['word/header1.xml', `<w:hdr>${wordParagraph(header)}</w:hdr>`],
  ]);
}

// A workbook whose sheet "Data" holds the strings in column A (shared) and
// column B (inline), row by row.
export function xlsx(shared, inline = []) {
  const rows = [];
  for (let i = 0; i < Math.max(shared.length, inline.length); i++) {
    const a = i < shared.length ? `<c r="A${i + 1}" t="s"><v>${i}</v></c>` : '';
    const b = i < inline.length ? `<c r="B${i + 1}" t="inlineStr"><is><t>${inline[i]}</t></is></c>` : '';
    rows.push(`<row r="${i + 1}">${a}${b}<c r="C${i + 1}"><v>${i}</v></c></row>`);
  }
  return zip([
    ['xl/workbook.xml', '<workbook><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'],
    ['xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>'],
    ['xl/sharedStrings.xml', `<sst>${shared.map((s) => `<si><t>${s}</t></si>`).join('')}</sst>`],
    ['xl/worksheets/sheet1.xml', `<worksheet><sheetData>${rows.join('')}</sheetData></worksheet>`],
  ]);
}

// A presentation of one slide with `slide` and notes with `notes`.
export function pptx(slide, notes = 'Notes') {
  return zip([
    ['ppt/slides/slide1.xml', slidePart(slide)],
    ['ppt/notesSlides/notesSlide1.xml', slidePart(notes)],
  ]);
}

export const odt = (text) => zip([['mimetype', 'application/vnd.oasis.opendocument.text'],
  ['content.xml', openDocument(`<office:text><text:p>${text}</text:p></office:text>`)]]);
export const ods = (text) => zip([['content.xml', openDocument(
  `<office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>${text}</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>`)]]);
export const odp = (text) => zip([['content.xml', openDocument(
  `<office:presentation><draw:page><draw:frame><draw:text-box><text:p>${text}</text:p></draw:text-box></draw:frame></draw:page></office:presentation>`)]]);
