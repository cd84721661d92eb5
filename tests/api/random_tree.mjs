// A generated tree of folders and files for the tests that hold an index
// against a walk, and the random changes made to it, from a seeded
// generator so that a failing sequence replays.
import { mkdirSync, writeFileSync, appendFileSync, rmSync, renameSync, symlinkSync, utimesSync, chmodSync, readdirSync }
  from 'node:fs';
import { join, dirname, basename } from 'node:path';

// A small seeded generator (mulberry32), so a failing sequence replays.
export function generator(s) {
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const stems = ['alpha', 'Beta', 'report', 'needle', 'notes', 'ärger', 'x', 'Report 2', '.hidden', '.cfg', 'Réunion',
  'Re\u0301union'];
const exts = ['.txt', '.md', '.BIN', '', '.log'];

// Numbers every name made in this run: trees made over the same folder
// never pick a name that is already there.
let made = 0;

export class Tree {
  constructor(root, random) {
    this.root = root;
    this.random = random;
  }
  pick(list) { return list[Math.floor(this.random() * list.length)]; }
  name() { return `${this.folderName()}${this.pick(exts)}`; }
  folderName() { return `${this.pick(stems)}${++made}`; }
  // Real folders and files now on disk (links never followed).
  entries() {
    const folders = [this.root];
    const files = [];
    for (let i = 0; i < folders.length; i++) {
      for (const e of readdirSync(folders[i], { withFileTypes: true })) {
        const path = join(folders[i], e.name);
        if (e.isDirectory()) folders.push(path);
        else if (e.isFile()) files.push(path);
      }
    }
    return { folders, files };
  }
  content() {
    const kinds = ['', 'same bytes', 'has a needle inside', 'x'.repeat(Math.floor(this.random() * 5000))];
    return this.pick(kinds);
  }
  time() { return new Date(Date.UTC(2020, 0, 1) + Math.floor(this.random() * 4 * 365 * 86400000)); }
  addFile(folder) {
    const path = join(folder, this.name());
    writeFileSync(path, this.content());
    const t = this.time();
    utimesSync(path, t, t);
  }
  addFolder(folder, depth) {
    const path = join(folder, this.folderName());
    mkdirSync(path);
    for (let i = 0; i < 1 + Math.floor(this.random() * 5); i++) this.addFile(path);
    if (depth > 0) for (let i = 0; i < Math.floor(this.random() * 3); i++) this.addFolder(path, depth - 1);
  }
  // One random change; returns its description for the failure message.
  change() {
    const { folders, files } = this.entries();
    const folder = this.pick(folders);
    const inner = folders.filter((f) => f !== this.root);
    const file = files.length ? this.pick(files) : null;
    const [what, run] = this.pick(this.changes({ folders, folder, inner, file }));
    run();
    return what;
  }
  // The changes to choose from, as [description, action] pairs.
  changes({ folders, folder, inner, file }) {
    return [
      ['create file', () => this.addFile(folder)],
      ['create folder', () => this.addFolder(folder, 1)],
      ['delete file', () => file && rmSync(file)],
      ['grow file', () => file && appendFileSync(file, 'more bytes')],
      ['touch file', () => file && utimesSync(file, this.time(), this.time())],
      ['chmod file', () => file && chmodSync(file, this.pick([0o600, 0o644, 0o000]))],
      ['rename file', () => file && renameSync(file, join(dirname(file), this.name()))],
      ['hide file', () => file && renameSync(file, join(dirname(file), `.${basename(file)}`))],
      ['move file', () => file && renameSync(file, join(folder, this.name()))],
      ['link to file', () => file && symlinkSync(file, join(folder, `${this.name()}.lnk`))],
      ['link to folder', () => symlinkSync(folder, join(this.pick(folders), `${this.name()}-dirlink`))],
      ['delete folder', () => inner.length && rmSync(this.pick(inner), { recursive: true })],
      ['rename folder', () => {
        if (!inner.length) return;
        const from = this.pick(inner);
        renameSync(from, join(dirname(from), this.folderName()));
      }],
      ['move folder', () => {
        if (!inner.length) return;
        const from = this.pick(inner);
        const to = this.pick(folders);
        if (to === from || to.startsWith(from + '/')) return;
        renameSync(from, join(to, this.folderName()));
      }],
    ];
  }
}
