#!/usr/bin/python3
"""Writes the PDFs of the PDF tests into the folder given, drawn with cairo
(fonts embedded as cairo does: subsets with ToUnicode maps, CID fonts for
the CJK text) and encrypted with qpdf. Every page says "needle" somewhere,
so that a search for it tells which documents were read."""
import os
import re
import subprocess
import sys

import cairo

LATIN = "DejaVu Sans"
CJK = "WenQuanYi Zen Hei"
WIDTH, HEIGHT = 612, 792


def document(path, pages):
    """pages: a list of pages, each a list of (x, y, font, text)."""
    surface = cairo.PDFSurface(path, WIDTH, HEIGHT)
    cr = cairo.Context(surface)
    for page in pages:
        for x, y, font, text in page:
            cr.select_font_face(font)
            cr.set_font_size(11)
            cr.move_to(x, y)
            cr.show_text(text)
        cr.show_page()
    surface.finish()


def lines(x, first_y, texts, font=LATIN):
    return [(x, first_y + 14 * i, font, t) for i, t in enumerate(texts)]


def damage_xref(source, target):
    """Copies source with every offset of its cross-reference table wrong
    and its startxref pointing nowhere: a reader must rebuild the table."""
    data = open(source, "rb").read()
    data = re.sub(rb"\n(\d{10}) (\d{5}) n", lambda m: b"\n0000000001 " + m.group(2) + b" n", data)
    data = re.sub(rb"startxref\s+\d+", b"startxref\n12", data)
    open(target, "wb").write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)
    document(at("pages.pdf"), [
        lines(72, 72, ["Page one has no match"]),
        lines(72, 72, ["Page two holds the needle", "and a second line"]),
        lines(72, 72, ["The third page", "has a needle too"]),
    ])
    document(at("cjk.pdf"), [lines(72, 72, ["東京の報告書 needle", "数据报告"], CJK)])
    # U+FB01 is drawn as the font's ligature glyph, which the ToUnicode map
    # names as U+FB01; accented letters as themselves.
    document(at("ligature.pdf"), [lines(72, 72, ["the \ufb01nal needle", "Ärger über Öl à la café"])])
    left = [f"left column line {i} needle" for i in range(1, 9)]
    right = [f"right column line {i}" for i in range(1, 9)]
    document(at("columns.pdf"), [lines(50, 100, left) + lines(330, 100, right)])
    subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--", at("pages.pdf"), at("open-encrypted.pdf")],
                   check=True)
    subprocess.run(["qpdf", "--encrypt", "secret", "owner", "256", "--", at("pages.pdf"), at("locked.pdf")],
                   check=True)
    damage_xref(at("pages.pdf"), at("damaged-xref.pdf"))
    with open(at("broken.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n% nothing but a needle in a broken file\n")


if __name__ == "__main__":
    main(sys.argv[1])
