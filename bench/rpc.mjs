// The remote control beside aria2c, on loopback: a system.multicall of 10,000 aria2.addUri (each
// paused, so nothing is fetched) until its answer says all are taken, and tellActive, tellWaiting and
// getGlobalStat with the 10,000 in the list (medians of 21 calls).
// usage: node bench/rpc.mjs COMMAND [ARGS...]   (the program that serves our remote control)
import http from 'node:http';
import { startAria2c, startOurs } from '../tests/node/rpc/peers.mjs';

const secret = 'bench-secret';
const count = Number(process.env.ITEMS || 10000);

function call(port, method, params) {
  const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method, params: [`token:${secret}`, ...params] });
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const request = http.request({ host: '127.0.0.1', port, path: '/jsonrpc', method: 'POST',
      headers: { 'Content-Length': Buffer.byteLength(body), 'Content-Type': 'application/json' } }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => {
        const answer = JSON.parse(Buffer.concat(parts).toString());
        if (answer.error) reject(new Error(`${method}: ${answer.error.message}`));
        resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, result: answer.result });
      });
    });
    request.on('error', reject);
    request.end(body);
  });
}

function multicall(port, calls) {
  const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'system.multicall', params: [calls] });
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const request = http.request({ host: '127.0.0.1', port, path: '/jsonrpc', method: 'POST',
      headers: { 'Content-Length': Buffer.byteLength(body) } }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => {
        const results = JSON.parse(Buffer.concat(parts).toString()).result;
        resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, taken: results.filter(Array.isArray).length });
      });
    });
    request.on('error', reject);
    request.end(body);
  });
}

async function median(port, method, params) {
  const times = [];
  for (let i = 0; i < 21; ++i) times.push((await call(port, method, params)).ms);
  return times.sort((a, b) => a - b)[10];
}

async function measure(name, server) {
  const calls = [];
  for (let i = 0; i < count; ++i)
    calls.push({ methodName: 'aria2.addUri', params: [`token:${secret}`, [`http://127.0.0.1:1/f${i}.bin`], { pause: 'true' }] });
  const added = await multicall(server.port, calls);
  const row = (what, ms) => console.log(`${name.padEnd(28)} ${what.padEnd(40)} ${ms.toFixed(1).padStart(9)} ms`);
  row(`multicall of ${count} addUri (${added.taken} taken)`, added.ms);
  row(`tellActive, ${count} in the list`, await median(server.port, 'aria2.tellActive', []));
  row(`getGlobalStat, ${count} in the list`, await median(server.port, 'aria2.getGlobalStat', []));
  row('tellWaiting 0 100', await median(server.port, 'aria2.tellWaiting', [0, 100]));
  await server.stop();
}

(async () => {
  const [command, ...args] = process.argv.slice(2);
  await measure('aria2c', await startAria2c(secret));
  await measure('quorvex', await startOurs(command, args, secret));
  process.exit(0);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
