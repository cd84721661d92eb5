// Raw HTTP/1.1 over one TCP connection, for requests that an HTTP client
// would refuse to send or would send differently.
import net from 'node:net';

export function connect(base) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: hostname, port: Number(port) }, () => resolve(socket));
    socket.on('error', reject);
  });
}

// Everything the server sends on `socket` until it closes the connection.
export function untilClosed(socket) {
  return new Promise((resolve) => {
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', () => {});
    socket.on('close', () => resolve(Buffer.concat(chunks).toString('latin1')));
  });
}

// Sends `parts` (texts or buffers) on a fresh connection; resolves with all
// the server sent once it closed the connection.
export async function exchange(base, parts) {
  const socket = await connect(base);
  const reply = untilClosed(socket);
  for (const part of parts) socket.write(part);
  return reply;
}

// The first complete reply on `socket`, read up to its headers' end.
export function firstReplyHead(socket) {
  return new Promise((resolve, reject) => {
    let text = '';
    socket.on('data', (c) => {
      text += c.toString('latin1');
      if (text.includes('\r\n\r\n')) resolve(text);
    });
    socket.on('close', () => reject(new Error(`closed without a reply: ${JSON.stringify(text)}`)));
  });
}

export const statusOf = (reply) => Number((reply.match(/^HTTP\/1\.1 (\d{3}) /) || [])[1]);

// Opens `n` connections that send nothing, as another local user could;
// `closedAtLeast(k)` resolves once the server has closed k of them.
export async function silentConnections(base, n) {
  const sockets = [];
  let closed = 0;
  const held = {
    destroy: () => sockets.forEach((s) => s.destroy()),
    closedAtLeast: async (k) => {
      while (closed < k) await new Promise((r) => setTimeout(r, 100));
    },
  };
  try {
    for (let i = 0; i < n; i++) {
      const socket = await connect(base);
      untilClosed(socket).then(() => closed++);
      sockets.push(socket);
    }
  } catch (e) {
    held.destroy();
    throw e;
  }
  return held;
}
