// The PDFs of the PDF tests, written into a folder by make-pdfs.py (cairo
// and qpdf from Debian); their names and what each holds are listed there.
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const script = join(dirname(fileURLToPath(import.meta.url)), 'make-pdfs.py');

export function makePdfs(folder) {
  execFileSync(script, [folder], { stdio: 'inherit' });
}

// The documents whose text says "needle": all but the one locked with a
// password and the one broken beyond repair.
export const readablePdfs = ['cjk.pdf', 'columns.pdf', 'damaged-xref.pdf', 'ligature.pdf', 'open-encrypted.pdf', 'pages.pdf'];
