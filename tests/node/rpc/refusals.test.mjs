// What aria2.js and a web page may try on our remote control, each refused with aria2's error
// shape or an HTTP refusal, and nothing added.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import WebSocket from 'ws';
import Aria2 from 'aria2';
import { startOurs } from './peers.mjs';

const secret = 'refusal-secret-42';

function post(port, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host: '127.0.0.1', port, path: '/jsonrpc', method: 'POST', headers: { 'Content-Length': Buffer.byteLength(body), ...headers } },
      (response) => {
        let text = '';
        response.on('data', (chunk) => (text += chunk));
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: text }));
      },
    );
    request.on('error', reject);
    request.end(body);
  });
}

test('refusals', { timeout: 60000 }, async (t) => {
  const ours = await startOurs(process.env.QUORVEX_RPC_COMMAND, (process.env.QUORVEX_RPC_ARGS || '').split(' ').filter(Boolean), secret);
  t.after(() => ours.stop());
  const client = new Aria2({ host: '127.0.0.1', port: ours.port, secret });
  const refused = async (call) => {
    try {
      await call();
    } catch (error) {
      return error;
    }
    assert.fail('the call was taken');
  };

  for (const [what, pass] of [['no secret', ''], ['a wrong secret', 'refusal-secret-43']]) {
    await t.test(what, async () => {
      const error = await refused(() => new Aria2({ host: '127.0.0.1', port: ours.port, secret: pass }).call('tellActive'));
      assert.equal(error.code, 1);
      assert.equal(error.message, 'Unauthorized');
    });
  }
  const cases = [
    ['a dir out of the save folder', { dir: '../../..' }, /--dir/],
    ['an absolute dir never chosen', { dir: '/etc/cron.d' }, /--dir/],
    ['out that climbs', { out: '../../.bashrc' }, /--out/],
    ['CR LF in a header', { header: ['Cookie: a=1\r\nHost: other.example'] }, /CR/],
    ['LF in the referer', { referer: 'http://a/\nX-Evil: 1' }, /CR/],
  ];
  for (const [what, options, says] of cases) {
    await t.test(what, async () => {
      const error = await refused(() => client.call('addUri', ['http://127.0.0.1:1/x.bin'], options));
      assert.equal(error.code, 1);
      assert.match(error.message, says);
    });
  }
  await t.test('a web page\'s origin', async () => {
    const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'aria2.addUri', params: [`token:${secret}`, ['http://127.0.0.1:1/y']] });
    const answer = await post(ours.port, body, { Origin: 'https://evil.example', 'Content-Type': 'text/plain' });
    assert.equal(answer.status, 403);
    assert.equal(answer.headers['access-control-allow-origin'], undefined);
    assert.equal(JSON.parse(answer.body).error.code, 1);
  });
  await t.test('a body past 2 MiB', async () => {
    const answer = await post(ours.port, ' '.repeat(2 * 1024 * 1024 + 1));
    assert.equal(answer.status, 413);
  });
  await t.test('a WebSocket from a web page', async () => {
    const socket = new WebSocket(`ws://127.0.0.1:${ours.port}/jsonrpc`, { origin: 'https://evil.example' });
    const status = await new Promise((resolve) => {
      socket.on('unexpected-response', (request, response) => resolve(response.statusCode));
      socket.on('open', () => resolve('open'));
      socket.on('error', () => {});
    });
    assert.equal(status, 403);
  });
  await t.test('nothing was added', async () => {
    assert.deepEqual(await client.call('tellWaiting', 0, 100), []);
  });
});
