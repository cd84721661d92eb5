// Waiting for an index to take every change, for the tests that hold it
// against a walk: its status, read by `read()`, must be `ready` with the
// same `mark` over three reads 100 ms apart.
export async function settledIndex(read, { ready, mark, failure, polls = 600 }) {
  let last = null;
  let calm = 0;
  for (let i = 0; i < polls; i++) {
    const s = await read();
    const now = JSON.stringify(mark(s));
    if (ready(s) && now === last) {
      if (++calm >= 3) return s;
    } else {
      calm = 0;
    }
    last = now;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(failure);
}

// The quick index ready, with nothing pending.
export const quickIndexReady = (s, state = 'ready') => s.state === state && s.pending === 0;
// The content index too.
export const contentIndexReady = (s) =>
  quickIndexReady(s) && s.content.state === 'ready' && s.content.pending === 0;
