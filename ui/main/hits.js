'use strict';
// ======================================================================
// Hit store: every hit of one search, kept in columns
// ======================================================================
// A search can bring a million hits, and all of them are kept while it is
// shown. As one object each they gave the garbage collector millions of
// objects to copy and mark while they streamed in. Here a hit is its place
// in the store, its id (ids count up in arrival order); its numbers stand
// in typed arrays, which the collector never looks into, its name in one
// array of texts, and its folder is the id of a folder in one table that
// the store's hits share. hit(id) makes the object that the rest of the
// page reads, for the few hits that are drawn or chosen.

const FOLDER_FLAG = 1;

class HitStore {
  constructor() {
    this.length = 0;
    this.names = [];
    this.capacity = 0;
    this.folderOf = new Uint32Array(0);
    this.sizes = new Float64Array(0);
    this.modified = new Float64Array(0);
    this.created = new Float64Array(0);
    this.flags = new Uint8Array(0);
    this.groups = new Uint32Array(0);
    this.maxGroup = 0;
    // The bytes of a hit's path in base64, for the few whose name or folder
    // is not UTF-8, by id.
    this.pathBytes = new Map();
    // The line that a content hit's file matched first, as the server cut
    // it, by id: only a search for text inside files has them.
    this.lines = new Map();
    // The folder table: each folder's path and its lower-cased path, and a
    // folder's id by its path.
    this.folders = [];
    this.lowerFolders = [];
    this.folderIds = new Map();
    // The names lower-cased, as the filter and a sort by name compare
    // them, worked out as hits arrive, so that neither waits for a million
    // of them (most names are in lower case already, and then the two are
    // one text).
    this.lowerNames = [];
    // Worked out when a sort first needs it, for the hits before `length`
    // at that time: each hit's extension as the id of a text in `exts`.
    this.extIdOf = new Uint32Array(0);
    this.extsUpTo = 0;
    this.exts = [];
    this.extIds = new Map();
  }

  // The id of the folder with this path, which joins the table if new.
  folderId(path) {
    let id = this.folderIds.get(path);
    if (id === undefined) {
      id = this.folders.length;
      this.folders.push(path);
      this.lowerFolders.push(path.toLowerCase());
      this.folderIds.set(path, id);
    }
    return id;
  }

  // Room for `count` hits. Each step makes room for half as many again, and
  // trim() gives back what a finished search did not use.
  reserve(count) {
    if (count <= this.capacity) return;
    this.resize(Math.max(count, 4096, Math.ceil(this.capacity * 1.5)));
  }
  trim() {
    if (this.capacity > this.length) this.resize(this.length);
  }
  resize(capacity) {
    const keep = (column, Type) => {
      const next = new Type(capacity);
      next.set(column.subarray(0, Math.min(this.length, capacity)));
      return next;
    };
    this.folderOf = keep(this.folderOf, Uint32Array);
    this.sizes = keep(this.sizes, Float64Array);
    this.modified = keep(this.modified, Float64Array);
    this.created = keep(this.created, Float64Array);
    this.flags = keep(this.flags, Uint8Array);
    this.groups = keep(this.groups, Uint32Array);
    this.capacity = capacity;
  }

  // Appends a hit; `bytes` is its path's bytes in base64, or undefined,
  // and `line` a content hit's first matching line (or undefined).
  append(name, folder, size, modified, created, isFolder, group, bytes, line) {
    const id = this.length;
    this.reserve(id + 1);
    this.names.push(name);
    this.lowerNames.push(name.toLowerCase());
    this.folderOf[id] = folder;
    this.sizes[id] = size;
    this.modified[id] = modified;
    this.created[id] = created;
    this.flags[id] = isFolder ? FOLDER_FLAG : 0;
    this.groups[id] = group;
    if (group > this.maxGroup) this.maxGroup = group;
    if (bytes !== undefined) this.pathBytes.set(id, bytes);
    if (typeof line === 'string' && line) this.lines.set(id, line);
    this.length = id + 1;
  }

  // The hit as the page reads it: name n, folder d, size s, modified m,
  // created c, folder flag f, duplicate group g (0 for none), its path's
  // bytes r (or undefined) and a content hit's line l (or undefined), with
  // its id.
  hit(id) {
    return {
      id, n: this.names[id], d: this.folders[this.folderOf[id]], s: this.sizes[id], m: this.modified[id],
      c: this.created[id], f: (this.flags[id] & FOLDER_FLAG) !== 0, g: this.groups[id], r: this.pathBytes.get(id),
      l: this.lines.get(id),
    };
  }

  // Each hit's extension (extOf of its name) as an id in `exts`, for every
  // hit before `upTo`.
  extsTo(upTo) {
    if (upTo > this.extIdOf.length) {
      const next = new Uint32Array(Math.max(upTo, Math.ceil(this.extIdOf.length * 1.5)));
      next.set(this.extIdOf.subarray(0, this.extsUpTo));
      this.extIdOf = next;
    }
    for (let id = this.extsUpTo; id < upTo; id++) {
      const ext = extOf(this.names[id]);
      let extId = this.extIds.get(ext);
      if (extId === undefined) {
        extId = this.exts.length;
        this.exts.push(ext);
        this.extIds.set(ext, extId);
      }
      this.extIdOf[id] = extId;
    }
    this.extsUpTo = Math.max(this.extsUpTo, upTo);
    return this.extIdOf;
  }
}

// The line of a content hit's file that matched first; '' for any other hit.
function hitLine(hit) {
  return hit.l || '';
}
