// The quick index's bench tree: `entries` empty files, 50 to a folder in
// groups of 100 folders, every seventh file named "report-…" and the others
// "file-…". Written once; a marker beside the tree says for how many
// entries, and while it matches the tree is reused.
import { mkdirSync, writeFileSync, existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

export function makeIndexTree(tree, entries) {
  const marker = `${tree}.entries`;
  if (existsSync(marker) && readFileSync(marker, 'utf8') === String(entries)) return;
  rmSync(tree, { recursive: true, force: true });
  const perFolder = 50;
  const folders = Math.ceil(entries / (perFolder + 1));
  console.error(`writing ${folders} folders of ${perFolder} empty files into ${tree}`);
  for (let d = 0; d < folders; d++) {
    const folder = join(tree, `group-${d % 100}`, `folder-${d}`);
    mkdirSync(folder, { recursive: true });
    for (let f = 0; f < perFolder; f++) writeFileSync(join(folder, `${f % 7 ? 'file' : 'report'}-${d}-${f}.txt`), '');
  }
  writeFileSync(marker, String(entries));
}
