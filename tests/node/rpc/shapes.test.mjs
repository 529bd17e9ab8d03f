// aria2.js, a client no one here wrote, runs one script against aria2c and against our remote
// control: each result has the same keys with the same types of value in both (aria2 sends every
// number as a string), and each error the same shape.
import test from 'node:test';
import assert from 'node:assert/strict';
import Aria2 from 'aria2';
import { startAria2c, startOurs } from './peers.mjs';

const secret = 'shape-secret-0123';
const ourCommand = process.env.QUORVEX_RPC_COMMAND;
const ourArgs = (process.env.QUORVEX_RPC_ARGS || '').split(' ').filter(Boolean);

// The keys of a value and the types of their values, all the way down; an array by its first element.
function shape(value) {
  if (Array.isArray(value)) return value.length ? [shape(value[0])] : [];
  if (value && typeof value === 'object') {
    const out = {};
    for (const key of Object.keys(value).sort()) out[key] = shape(value[key]);
    return out;
  }
  return typeof value;
}

// What the options methods send: ours is a part of aria2's, each key with aria2's type.
function assertPartOf(ours, theirs, what) {
  for (const [key, value] of Object.entries(ours)) {
    assert.ok(key in theirs, `${what}: aria2 has no option ${key}`);
    assert.equal(typeof value, typeof theirs[key], `${what}: ${key}`);
  }
}

// The same calls, in the same order, against one server; every answer kept by its step's name.
async function script(port, pass) {
  const client = new Aria2({ host: '127.0.0.1', port, secret: pass });
  const wrong = new Aria2({ host: '127.0.0.1', port, secret: 'not-the-secret' });
  const results = {};
  const keep = async (name, call) => {
    try {
      results[name] = { result: await call() };
    } catch (error) {
      results[name] = { error: { code: error.code, message: error.message } };
    }
  };
  const options = {
    pause: 'true',
    out: 'first.bin',
    header: ['Cookie: session=1', 'X-Helper: yes'],
    referer: 'http://127.0.0.1:1/page',
    'user-agent': 'Helper/1.0',
  };
  await keep('getVersion', () => client.call('getVersion'));
  await keep('addUri', () => client.call('addUri', ['http://127.0.0.1:1/first.bin'], options));
  const gid = results.addUri.result;
  await keep('addUri second', () => client.call('addUri', ['http://127.0.0.1:1/second.bin'], { pause: 'true' }));
  const second = results['addUri second'].result;
  await keep('tellStatus', () => client.call('tellStatus', gid));
  await keep('tellStatus keys', () => client.call('tellStatus', gid, ['gid', 'status', 'totalLength']));
  await keep('tellWaiting', () => client.call('tellWaiting', 0, 10));
  await keep('tellWaiting from the end', () => client.call('tellWaiting', -1, 1));
  await keep('tellActive', () => client.call('tellActive'));
  await keep('tellStopped', () => client.call('tellStopped', 0, 10));
  await keep('getUris', () => client.call('getUris', gid));
  await keep('getFiles', () => client.call('getFiles', gid));
  await keep('getOption', () => client.call('getOption', gid));
  await keep('changeOption', () => client.call('changeOption', gid, { 'max-download-limit': '1K' }));
  await keep('getGlobalOption', () => client.call('getGlobalOption'));
  await keep('changeGlobalOption', () => client.call('changeGlobalOption', { 'max-concurrent-downloads': '3' }));
  await keep('getGlobalStat', () => client.call('getGlobalStat'));
  await keep('changePosition', () => client.call('changePosition', second, 0, 'POS_SET'));
  await keep('getSessionInfo', () => client.call('getSessionInfo'));
  await keep('multicall', () =>
    client.multicall([
      ['tellStatus', gid, ['gid', 'status']],
      ['tellStatus', 'ffffffffffffffff'],
    ]));
  await keep('unknown gid', () => client.call('tellStatus', 'ffffffffffffffff'));
  await keep('pause a paused one', () => client.call('pause', gid));
  await keep('no such method', () => client.call('nothingLikeThis'));
  await keep('wrong secret', () => wrong.call('getVersion'));
  await keep('listNotifications', () => client.listNotifications());
  await keep('listMethods', () => client.listMethods());

  // Over WebSocket, as AriaNg and the extensions talk.
  await client.open();
  await keep('batch over WebSocket', async () => Promise.all(await client.batch([['getGlobalStat'], ['tellWaiting', 0, 1]])));
  await keep('remove over WebSocket', () => client.call('remove', second));
  await keep('removed one', () => client.call('tellStatus', second));
  await keep('purgeDownloadResult', () => client.call('purgeDownloadResult'));
  await client.close();
  await keep('shutdown', () => client.call('shutdown'));
  return results;
}

test('aria2.js gets the result shapes of aria2c from our remote control', { timeout: 120000 }, async (t) => {
  assert.ok(ourCommand, 'QUORVEX_RPC_COMMAND names the program that serves our remote control');
  const oracle = await startAria2c(secret);
  const ours = await startOurs(ourCommand, ourArgs, secret);
  t.after(() => Promise.all([oracle.stop(), ours.stop()]));

  const theirs = await script(oracle.port, secret);
  const mine = await script(ours.port, secret);
  for (const step of Object.keys(theirs)) {
    await t.test(step, () => {
      const a = theirs[step];
      const b = mine[step];
      assert.equal('error' in b, 'error' in a, `${step}: ${JSON.stringify(b)} where aria2c answered ${JSON.stringify(a)}`);
      if ('error' in a) {
        assert.equal(b.error.code, a.error.code, step);
        if (/^(Unauthorized|GID .* is not found|No such method: .*)$/.test(a.error.message))
          assert.match(b.error.message, new RegExp(a.error.message.replace(/[0-9a-f]{16}/, '[0-9a-f]{16}')), step);
        return;
      }
      if (step === 'getOption' || step === 'getGlobalOption') return assertPartOf(b.result, a.result, step);
      if (step === 'listMethods') {
        for (const name of b.result) assert.ok(a.result.includes(name), `aria2 has no method ${name}`);
        return;
      }
      assert.deepEqual(shape(b.result), shape(a.result), step);
    });
  }
  // The numbers of tellStatus are decimal strings, as aria2 sends them.
  for (const [key, value] of Object.entries(mine.tellStatus.result)) {
    if (key !== 'files') assert.equal(typeof value, 'string', key);
  }
  assert.deepEqual(mine.listNotifications.result, theirs.listNotifications.result.filter((n) => !n.startsWith('onBt')));
  // The item keeps what the helper sent with it.
  assert.equal(mine.getOption.result.header, 'Cookie: session=1\nX-Helper: yes\n');
  assert.equal(mine.getOption.result.referer, 'http://127.0.0.1:1/page');
  assert.equal(mine.getOption.result['user-agent'], 'Helper/1.0');
});
