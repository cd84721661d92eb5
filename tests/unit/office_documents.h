// Small office documents for tests of the readers: the parts each kind
// needs around the XML a test cares about, written as ZIP archives into a
// scratch folder.
#pragma once

#include <string>
#include <vector>

#include "tests/unit/scratch_dir.h"
#include "zip_writer.h"

// A scratch folder that documents are written into.
class OfficeDocumentTest : public ScratchDirTest {
 protected:
  std::string write(const std::string& name, const std::vector<ZipEntry>& entries) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(writeZip(path, entries)) << name;
    return path;
  }
};

inline std::string wordPart(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
         body + "</w:body></w:document>";
}

inline std::string wordParagraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

inline std::vector<ZipEntry> wordDocument(const std::string& body) {
  return {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", wordPart(wordParagraph(body))}};
}

inline std::string slidePart(const std::string& text) {
  return R"(<p:sld xmlns:a="a" xmlns:p="p"><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>)" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

inline std::string openDocumentContent(const std::string& body) {
  return R"(<office:document-content xmlns:office="o" xmlns:text="t" xmlns:table="ta" xmlns:draw="d">)"
         "<office:body>" +
         body + "</office:body></office:document-content>";
}

// A workbook of one sheet, "Sheet1", whose cells are given as XML, with
// one shared string per entry of `shared`.
inline std::vector<ZipEntry> excelWorkbook(const std::string& cells, const std::vector<std::string>& shared) {
  std::string strings = "<sst>";
  for (const std::string& s : shared) strings += "<si><t>" + s + "</t></si>";
  strings += "</sst>";
  return {{"xl/workbook.xml",
           R"(<workbook><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
          {"xl/sharedStrings.xml", strings},
          {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + cells + "</sheetData></worksheet>"}};
}
