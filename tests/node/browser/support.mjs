// What the browser tests share: a home of their own, nginx, the window, quorvexctl, and Chromium with
// the extension and its native host in a profile of the test's own.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

export const extensionDir = process.env.EXTENSION_DIR;
const quorvexctl = process.env.QUORVEXCTL;
const windowRig = process.env.WINDOW_RIG;
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';

// Bounds of the waits below: generous, as a loaded machine needs; a wait ends as soon as it holds.
const waitLimit = 30000;

// HOME and the XDG folders below a fresh folder, as every test of the project has them.
export function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-browser-'));
  const folder = (name) => {
    const dir = path.join(root, name);
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    return dir;
  };
  const env = {
    ...process.env,
    HOME: root,
    XDG_CONFIG_HOME: folder('config'),
    XDG_DATA_HOME: folder('data'),
    XDG_CACHE_HOME: folder('cache'),
    XDG_DOWNLOAD_DIR: folder('downloads'),
    XDG_RUNTIME_DIR: folder('runtime'),
    QT_QPA_PLATFORM: 'offscreen',
  };
  return { root, env, remove: () => fs.rmSync(root, { recursive: true, force: true }) };
}

export function ctl(home, args) {
  const r = spawnSync(quorvexctl, args, { env: home.env, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

// The records of the transition table as [name, url] in table order.
export function transitionLinks(home) {
  const r = ctl(home, ['list', 'transition']);
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.split('\n').filter(Boolean).map((line) => line.split('\t').slice(1, 3));
}

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// nginx on 127.0.0.1 serving root, with more locations (nginx text) if given.
export async function startNginx(root, locations = '') {
  const prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-nginx-'));
  for (let attempt = 0; ; ++attempt) {
    const port = await freePort();
    fs.writeFileSync(path.join(prefix, 'nginx.conf'), `
worker_processes 1;
daemon off;
error_log ${prefix}/error.log warn;
pid ${prefix}/nginx.pid;
events { worker_connections 256; }
http {
  access_log ${prefix}/access.log;
  client_body_temp_path ${prefix}/body;
  proxy_temp_path ${prefix}/proxy;
  fastcgi_temp_path ${prefix}/fastcgi;
  uwsgi_temp_path ${prefix}/uwsgi;
  scgi_temp_path ${prefix}/scgi;
  types { text/html html; image/png png; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:${port};
    root ${root};
    ${locations}
  }
}
`);
    const nginx = spawn('/usr/sbin/nginx', ['-p', prefix, '-c', path.join(prefix, 'nginx.conf')], { stdio: 'ignore' });
    // Up once it answers; a port taken meanwhile ends it at once, and another is tried.
    const up = await Promise.race([
      once(nginx, 'exit').then(() => false),
      (async () => {
        for (const end = Date.now() + waitLimit; Date.now() < end;) {
          const ok = await new Promise((resolve) => {
            const socket = net.connect(port, '127.0.0.1');
            socket.on('connect', () => { socket.destroy(); resolve(true); });
            socket.on('error', () => resolve(false));
          });
          if (ok) return true;
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        return false;
      })(),
    ]);
    if (up) {
      return {
        url: (p) => `http://127.0.0.1:${port}${p}`,
        stop: async () => {
          nginx.kill();
          await once(nginx, 'exit');
          fs.rmSync(prefix, { recursive: true, force: true });
        },
      };
    }
    nginx.kill();
    if (attempt === 4) throw new Error(fs.readFileSync(path.join(prefix, 'error.log'), 'utf8'));
  }
}

// The download window on the test's database. waitFor(holds) gives the first list line (see
// window_rig.cpp) that holds, counting from the lines not yet looked at.
export async function startWindow(home) {
  const rig = spawn(windowRig, [], { env: home.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  let wake = () => {};
  readline.createInterface({ input: rig.stdout }).on('line', (line) => {
    lines.push(JSON.parse(line));
    wake();
  });
  let seen = 0;
  const exited = once(rig, 'exit');
  const window = {
    async waitFor(holds, what = 'the list') {
      const end = Date.now() + waitLimit;
      for (;;) {
        while (seen < lines.length) {
          const state = lines[seen++];
          if (holds(state)) return state;
        }
        if (Date.now() > end) throw new Error(`the window never showed ${what}: ${JSON.stringify(lines.at(-1))}`);
        let timer;
        await Promise.race([new Promise((resolve) => { wake = resolve; }),
                            new Promise((resolve) => { timer = setTimeout(resolve, end - Date.now()); }), exited]);
        clearTimeout(timer);
      }
    },
    start() {
      rig.stdin.write('start\n');
    },
    clear() {
      rig.stdin.write('clear\n');
      return window.waitFor((state) => state.items.length === 0, 'an empty list');
    },
    async stop() {
      rig.kill();
      await exited;
    },
  };
  await window.waitFor(() => true, 'its start');
  return window;
}

// Chromium with the unpacked extension and the native host installed into its profile, downloads
// going into the home's download folder. Gives the browser, the extension's worker and its id.
export async function startBrowser(home, extension = extensionDir) {
  const profile = path.join(home.root, 'profile');
  fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
  // The download folder as the user sets it: the DevTools download behaviour would keep the
  // extension from naming the download.
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
    download: { default_directory: home.env.XDG_DOWNLOAD_DIR, prompt_for_download: false, directory_upgrade: true },
  }));
  const installed = ctl(home, ['browser', 'install', '--user-data-dir', profile]);
  if (installed.status !== 0) throw new Error(installed.stderr);
  const args = [
    `--load-extension=${extension}`,
    `--disable-extensions-except=${extension}`,
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', '--disable-gpu', '--lang=zh-CN',
  ];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromium,
    userDataDir: profile,
    headless: true,
    enableExtensions: true,
    args,
    env: { ...home.env, LANGUAGE: 'zh_CN' },
  });
  const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().endsWith('/background.js'),
                                            { timeout: waitLimit });
  const worker = await target.worker();
  const id = new URL(target.url()).host;
  return { browser, worker, id, profile, hostManifest: path.join(profile, 'NativeMessagingHosts', 'com.quorvex.download.json') };
}

// A copy of the extension as it is once the user has allowed the sites (patterns such as
// "*://127.0.0.1/*") in its options: a test cannot answer the browser's own question, so the copy
// holds the permission from its start. Same key, same id: the host takes it.
export function extensionAllowing(home, sites) {
  const copy = path.join(home.root, 'extension');
  fs.cpSync(extensionDir, copy, { recursive: true });
  const file = path.join(copy, 'manifest.json');
  const manifest = JSON.parse(fs.readFileSync(file, 'utf8'));
  manifest.permissions.push('cookies');
  manifest.host_permissions = sites;
  fs.writeFileSync(file, JSON.stringify(manifest, null, 2));
  return copy;
}

// Until holds(...args), evaluated in the extension's worker, gives a true value, within the bound.
export async function workerWaitsFor(worker, holds, ...args) {
  for (const end = Date.now() + waitLimit; ; await new Promise((r) => setTimeout(r, 20))) {
    const value = await worker.evaluate(holds, ...args);
    if (value) return value;
    if (Date.now() > end) throw new Error(`never held: ${holds}`);
  }
}
