// aria2.js over WebSocket hears the same notifications in the same order from a real run of ours
// (quorvexctl serve) as from aria2c, for the same steps: a file downloaded, a missing one, and one
// paused, continued and removed while it downloads.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import Aria2 from 'aria2';
import { startAria2c, startServe } from './peers.mjs';

const secret = 'notification-secret-42';
const events = ['onDownloadStart', 'onDownloadPause', 'onDownloadStop', 'onDownloadComplete', 'onDownloadError'];

// /file.bin at once, /slow.bin a little at a time until the test ends, anything else a 404.
function files() {
  const open = new Set();
  const server = http.createServer((request, response) => {
    if (request.url === '/file.bin') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 65536 });
      return response.end(Buffer.alloc(65536, 7));
    }
    if (request.url === '/slow.bin') {
      const length = 64 * 1024 * 1024;
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': length });
      const timer = setInterval(() => response.write(Buffer.alloc(1024, 1)), 20);
      open.add(timer);
      response.on('close', () => {
        clearInterval(timer);
        open.delete(timer);
      });
      return undefined;
    }
    response.writeHead(404, { 'Content-Length': 0 });
    return response.end();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({
        url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
        close: () => {
          for (const timer of open) clearInterval(timer);
          server.closeAllConnections();
          return new Promise((done) => server.close(done));
        },
      }));
  });
}

// The steps against one server; what it told, as "label event" in the order heard.
async function script(port, site) {
  const client = new Aria2({ host: '127.0.0.1', port, secret });
  await client.open();
  const heard = [];
  const labels = new Map();
  const waiting = [];
  for (const event of events) {
    client.on(event, ([{ gid }]) => {
      heard.push({ gid, event });
      for (const w of [...waiting]) w();
    });
  }
  // A notification may come before the answer that names its gid.
  const named = () => heard.map(({ gid, event }) => `${labels.get(gid) ?? gid} ${event}`);
  // Resolves once the label's event was heard.
  const told = (label, event) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${event} for ${label}: ${named().join(', ')}`)), 30000);
      const look = () => {
        if (!named().includes(`${label} ${event}`)) return;
        clearTimeout(timer);
        waiting.splice(waiting.indexOf(look), 1);
        resolve();
      };
      waiting.push(look);
      look();
    });
  const add = async (label, path) => {
    const gid = await client.call('addUri', [site.url(path)], { out: `${label}.bin` });
    labels.set(gid, label);
    return gid;
  };

  await add('file', '/file.bin');
  await told('file', 'onDownloadComplete');
  await add('missing', '/missing.bin');
  await told('missing', 'onDownloadError');
  const slow = await add('slow', '/slow.bin');
  await told('slow', 'onDownloadStart');
  await client.call('pause', slow);
  await told('slow', 'onDownloadPause');
  await client.call('unpause', slow);
  // Started again: the second start of it.
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`not started again: ${named().join(', ')}`)), 30000);
    const look = () => {
      if (named().filter((h) => h === 'slow onDownloadStart').length < 2) return;
      clearTimeout(timer);
      waiting.splice(waiting.indexOf(look), 1);
      resolve();
    };
    waiting.push(look);
    look();
  });
  await client.call('remove', slow);
  await told('slow', 'onDownloadStop');
  await client.close();
  return named();
}

test('aria2.js hears the notifications of aria2c, in its order, from quorvexctl serve', { timeout: 180000 }, async (t) => {
  assert.ok(process.env.QUORVEXCTL, 'QUORVEXCTL names quorvexctl');
  const site = await files();
  const oracle = await startAria2c(secret);
  const ours = await startServe(process.env.QUORVEXCTL, secret);
  t.after(() => Promise.all([oracle.stop(), ours.stop(), site.close()]));

  const theirs = await script(oracle.port, site);
  const mine = await script(ours.port, site);
  assert.deepEqual(mine, theirs);
});
