'use strict';
// ======================================================================
// List navigation: the keys that move a cursor through a list
// ======================================================================
// Every list of the page (menus, the results, the folder picker, the lines
// that match) moves by the same keys; each list then shows the move its own
// way (focus, a marked row, a selection).

// Where `key` takes the cursor of a list of `count` items from `at` (-1
// when no item has it), or null for a key that does not move it. The
// arrows step by one, going round the ends when `wrap` (menus) and stopping
// at them otherwise; Home and End go to the ends; Page Up and Page Down step
// by `page` items, in lists that have pages.
function listStep(key, at, count, { wrap = false, page = 0 } = {}) {
  let to;
  switch (key) {
    case 'ArrowDown': to = at + 1; break;
    case 'ArrowUp': to = at - 1; break;
    case 'PageDown': if (!page) return null; to = at + page; break;
    case 'PageUp': if (!page) return null; to = at - page; break;
    case 'Home': return 0;
    case 'End': return count - 1;
    default: return null;
  }
  return wrap ? (to + count) % count : Math.max(0, Math.min(count - 1, to));
}
