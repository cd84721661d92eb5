'use strict';
// ======================================================================
// Sorting lists of hit ids: by a number, or by a text
// ======================================================================
// The ids given are in arrival order, which is their own order; hits with
// equal keys come out in it, whichever the direction. Neither sort calls a
// comparison for every pair it looks at (only the few ids of a short run of
// texts are compared): over a million hits those calls alone took longer
// than a user waits for a click.

// A list of ids sorted by `keyOf(id)`, a number (never NaN), ascending for
// dir 1 and descending for dir -1.
function sortIdsByNumber(ids, keyOf, dir) {
  const keys = new Float64Array(ids.length);
  for (let i = 0; i < keys.length; i++) keys[i] = keyOf(ids[i]);
  const order = radixOrder(keys, dir);
  for (let i = 0; i < order.length; i++) order[i] = ids[order[i]];
  return order;
}

// The places of `keys` in sorted order, equal keys in the order of their
// places. A radix sort of the keys' bits, 16 at a time from the lowest (8
// for short lists, where the counts would cost more than the sort): a pass
// that would find every key in one bucket, as the high bits of dates, sizes
// and ranks mostly are, is skipped. The keys are overwritten.
function radixOrder(keys, dir) {
  const n = keys.length;
  for (let i = 0; i < n; i++) keys[i] += 0; // -0 ties with 0, as a comparison has it
  // Each key's bits made into a number that orders as the key does: the
  // sign bit set for a positive key, every bit flipped for a negative one;
  // flipped once more for a descending sort.
  const halves = new Uint32Array(keys.buffer, keys.byteOffset, 2 * n);
  const flip = dir === 1 ? 0 : 0xffffffff;
  for (let i = 0; i < halves.length; i += 2) {
    const high = halves[i + 1];
    const negative = high >>> 31 === 1;
    halves[i] = (negative ? ~halves[i] : halves[i]) ^ flip;
    halves[i + 1] = (negative ? ~high : high | 0x80000000) ^ flip;
  }
  const bits = n < 65536 ? 8 : 16;
  const digits = bits === 8 ? new Uint8Array(keys.buffer, keys.byteOffset, 8 * n) :
    new Uint16Array(keys.buffer, keys.byteOffset, 4 * n);
  const perKey = 64 / bits;
  const buckets = 1 << bits;
  let order = new Uint32Array(n);
  for (let i = 0; i < n; i++) order[i] = i;
  let next = new Uint32Array(n);
  const counts = new Uint32Array(buckets);
  for (let d = 0; d < perKey; d++) {
    counts.fill(0);
    for (let i = 0; i < n; i++) counts[digits[i * perKey + d]]++;
    if (n === 0 || counts[digits[d]] === n) continue;
    let sum = 0;
    for (let b = 0; b < buckets; b++) {
      const c = counts[b];
      counts[b] = sum;
      sum += c;
    }
    for (let i = 0; i < n; i++) {
      const at = order[i];
      next[counts[digits[at * perKey + d]]++] = at;
    }
    [order, next] = [next, order];
  }
  return order;
}

// Runs of ids this short are sorted by comparing whole texts.
const SHORT_RUN = 32;

// A list of ids sorted by the text `textOf(id)`, compared by character code
// as `<` compares texts, ascending for dir 1 and descending for dir -1. A
// radix sort from the first character: the ids are dealt out by their
// text's first character, keeping their order, then each group of more than
// one by the second, and so on. Each text is read once for each character
// that it shares with others, and the ids of a group stay in arrival order,
// which is their texts' order in memory; texts that end together are equal
// and so already in order.
function sortIdsByText(ids, textOf, dir) {
  const n = ids.length;
  const out = ids.slice();
  const spare = new Uint32Array(n);
  // The character at the depth being dealt by, for each place of `out`; -1
  // where the text has ended, which sorts before every character.
  const codes = new Int32Array(n);
  // Whether id a, with text x, sorts after id b, with text y; of equal
  // texts the later arrival sorts after.
  const after = (a, x, b, y) => (x === y ? a > b : dir === 1 ? x > y : x < y);
  const insertionSort = (lo, hi) => {
    for (let i = lo + 1; i < hi; i++) {
      const id = out[i];
      const text = textOf(id);
      let j = i - 1;
      for (; j >= lo && after(out[j], textOf(out[j]), id, text); j--) out[j + 1] = out[j];
      out[j + 1] = id;
    }
  };
  // Sorts out[lo, hi), whose texts share their first `depth` characters.
  const sortRange = (lo, hi, depth) => {
    for (;;) {
      if (hi - lo <= SHORT_RUN) return insertionSort(lo, hi);
      let min = 65536;
      let max = -1;
      for (let i = lo; i < hi; i++) {
        const text = textOf(out[i]);
        const code = depth < text.length ? text.charCodeAt(depth) : -1;
        codes[i] = code;
        if (code < min) min = code;
        if (code > max) max = code;
      }
      if (min === max) {
        if (min < 0) return;
        depth++;
        continue;
      }
      // Where each group ends and its character, worked out before any
      // group is sorted (which reuses `codes`).
      const ends = [];
      const groupCodes = [];
      const span = max - min + 1;
      if (span > 1024 && span > 2 * (hi - lo)) {
        // Characters far apart: dealt by a sort of them, not by counting.
        const order = radixOrder(Float64Array.from(codes.subarray(lo, hi)), dir);
        for (let i = 0; i < order.length; i++) {
          spare[lo + i] = out[lo + order[i]];
          const code = codes[lo + order[i]];
          if (i > 0 && code !== groupCodes[groupCodes.length - 1]) ends.push(lo + i);
          if (i === 0 || code !== groupCodes[groupCodes.length - 1]) groupCodes.push(code);
        }
        ends.push(hi);
      } else {
        const starts = new Uint32Array(span + 1);
        const group = (code) => (dir === 1 ? code - min : max - code);
        for (let i = lo; i < hi; i++) starts[group(codes[i]) + 1]++;
        for (let g = 1; g <= span; g++) starts[g] += starts[g - 1];
        for (let i = lo; i < hi; i++) spare[lo + starts[group(codes[i])]++] = out[i];
        for (let g = 0; g < span; g++) {
          if (starts[g] === (g === 0 ? 0 : starts[g - 1])) continue;
          ends.push(lo + starts[g]);
          groupCodes.push(dir === 1 ? min + g : max - g);
        }
      }
      out.set(spare.subarray(lo, hi), lo);
      let start = lo;
      for (let g = 0; g < ends.length; g++) {
        if (ends[g] - start > 1 && groupCodes[g] >= 0) sortRange(start, ends[g], depth + 1);
        start = ends[g];
      }
      return;
    }
  };
  sortRange(0, n, 0);
  return out;
}
