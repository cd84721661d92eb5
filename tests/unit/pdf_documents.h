// Small PDFs for tests of the readers, made byte by byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A PDF of the given pages, each a content stream, in Helvetica (a base
// font, so nothing is embedded) whose code 1 is the "fi" ligature glyph;
// with `xrefRight` false every offset of its cross-reference table is
// wrong, as in a file edited by hand.
inline std::string pdfOf(const std::vector<std::string>& pages, bool xrefRight = true) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
      " /Encoding << /Type /Encoding /Differences [1 /fi] >> >>"};
  std::string kids;
  for (const std::string& content : pages) {
    const std::size_t page = objects.size() + 1;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                      " /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    const std::string digits = std::to_string(xrefRight ? offset : offset + 7);
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A content stream that shows each line 14 points below the one before.
inline std::string linesAt(double x, const std::vector<std::string>& lines) {
  std::string ops = "BT /F1 11 Tf 14 TL " + std::to_string(x) + " 720 Td\n";
  for (const std::string& line : lines) ops += "(" + line + ") '\n";
  return ops + "ET";
}
