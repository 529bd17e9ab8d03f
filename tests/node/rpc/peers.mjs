// The two servers the same client script talks to: aria2c, the oracle, and ours. Each runs with a
// home of its own and ends with the test.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A folder below the system's temporary folder, removed when the process ends.
export function scratch(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The environment of a program run in its own home, as the C++ tests give each test one.
function homeEnvironment(home) {
  const env = { ...process.env, HOME: home };
  for (const [name, dir] of [
    ['XDG_CONFIG_HOME', 'config'],
    ['XDG_DATA_HOME', 'data'],
    ['XDG_CACHE_HOME', 'cache'],
    ['XDG_DOWNLOAD_DIR', 'download'],
  ]) {
    env[name] = path.join(home, dir);
    fs.mkdirSync(env[name], { recursive: true });
  }
  env.XDG_RUNTIME_DIR = path.join(home, 'runtime');
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  return env;
}

// Resolves once the port takes a connection; tries for a bounded time.
async function listening(port, child) {
  for (let i = 0; i < 200; ++i) {
    if (child.exitCode !== null) throw new Error(`the server ended with ${child.exitCode}`);
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => socket.end(() => resolve(true)));
      socket.once('error', () => resolve(false));
    });
    if (up) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`nothing listens on ${port}`);
}

function stopped(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

export async function startAria2c(secret) {
  const home = scratch('aria2c-');
  const port = await freePort();
  const child = spawn(
    process.env.ARIA2C || 'aria2c',
    ['--enable-rpc', `--rpc-listen-port=${port}`, `--rpc-secret=${secret}`, `--dir=${path.join(home, 'save')}`,
      '--no-conf', '--quiet', '--rpc-listen-all=false', '--enable-color=false'],
    { env: homeEnvironment(home), stdio: ['ignore', 'ignore', 'inherit'] },
  );
  process.on('exit', () => child.kill('SIGKILL'));
  await listening(port, child);
  return { port, child, home, stop: () => stopped(child) };
}

// The port a server prints on its standard output once it listens.
function printedPort(child, pattern, name) {
  return new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = pattern.exec(seen);
      if (found) resolve(Number(found[1]));
    });
    child.once('exit', (code) => reject(new Error(`${name} ended with ${code} before it listened`)));
  });
}

// The remote control of this program; the command prints "listening PORT" once it listens.
export async function startOurs(command, args, secret) {
  const home = scratch('quorvex-');
  const env = homeEnvironment(home);
  const child = spawn(command, [...args, '--port', '0', '--secret', secret], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  process.on('exit', () => child.kill('SIGKILL'));
  const port = await printedPort(child, /listening (\d+)/, command);
  return { port, child, home, env, stop: () => stopped(child) };
}

// quorvexctl serve, the daemon: it prints "listening on port PORT" once it listens.
export async function startServe(quorvexctl, secret) {
  const home = scratch('quorvex-serve-');
  const env = homeEnvironment(home);
  const save = path.join(home, 'save');
  const child = spawn(quorvexctl, ['serve', '--rpc-port', '0', '--rpc-secret', secret, '--folder', save, '-j', '4'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  process.on('exit', () => child.kill('SIGKILL'));
  const port = await printedPort(child, /listening on port (\d+)/, 'quorvexctl serve');
  return { port, child, home, save, stop: () => stopped(child) };
}
