// The take-over of the browser's downloads: a large file ends in the window's list, or with the window
// closed in the hand-over store for its start, and the browser keeps nothing of it; a small one, one
// started with the bypass key held, and any while the host is missing stay with the browser and land
// in its download folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { ctl, makeHome, startBrowser, startNginx, startWindow, transitionLinks, workerWaitsFor } from './support.mjs';

const large = 3 * 1024 * 1024;
let home;
let site;
let nginx;
let chrome;
let window;
let page;

before(async () => {
  home = makeHome();
  site = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-site-'));
  fs.chmodSync(site, 0o755);  // for nginx's workers
  for (const name of ['large1.bin', 'large2.bin', 'large3.bin', 'large4.bin'])
    fs.writeFileSync(path.join(site, name), Buffer.alloc(large, name));
  fs.writeFileSync(path.join(site, 'small.bin'), Buffer.alloc(10 * 1024, 's'));
  fs.writeFileSync(path.join(site, 'page.html'), `<!DOCTYPE html><meta charset="utf-8">
    ${['large1', 'large2', 'large3', 'large4', 'small'].map((n) => `<p><a id="${n}" href="${n}.bin">${n}</a></p>`).join('\n')}`);
  // A large file comes at a pace that lets the host answer before the browser could have it all, even
  // when the host is slow (a sanitized build): on loopback the whole file would be there at once.
  nginx = await startNginx(site, 'location ~ ^/large { limit_rate_after 512k; limit_rate 1m; }');
  chrome = await startBrowser(home);
  window = await startWindow(home);
  await chrome.worker.evaluate(() => chrome.storage.local.set({
    takeOver: true, minSizeMB: 1, types: 'zip bin', bypassKey: 'Alt', openWindow: false,
  }));
  page = await chrome.browser.newPage();
  await page.goto(nginx.url('/page.html'));
});

after(async () => {
  await chrome?.browser.close();
  await window?.stop();
  await nginx?.stop();
  home?.remove();
  if (site) fs.rmSync(site, { recursive: true, force: true });
});

const downloaded = (name) => path.join(home.env.XDG_DOWNLOAD_DIR, name);

// The browser's own download of the file, once it has ended.
function browserFinished(name) {
  return workerWaitsFor(chrome.worker, async (name) => {
    const [item] = await chrome.downloads.search({ filenameRegex: `${name}$` });
    return item?.state === 'complete' && item;
  }, name);
}

test('a large file goes to the window and the browser keeps none of it', async () => {
  await page.click('#large1');
  const shown = await window.waitFor((state) => state.items.some((item) => item.url === nginx.url('/large1.bin')));
  assert.deepEqual(shown.items.map((item) => [item.name, item.url, item.checked]),
                   [['large1', nginx.url('/large1.bin'), true]], 'named after the file the browser would have made');
  await workerWaitsFor(chrome.worker, async () => (await chrome.downloads.search({})).length === 0);
  assert.deepEqual(fs.readdirSync(home.env.XDG_DOWNLOAD_DIR), [], 'nothing of it in the download folder');
});

test('a small file stays with the browser', async () => {
  await page.click('#small');
  const item = await browserFinished('small.bin');
  assert.equal(item.fileSize, 10 * 1024);
  assert.equal(fs.statSync(downloaded('small.bin')).size, 10 * 1024);
});

test('a download started with the bypass key held stays with the browser', async () => {
  await page.keyboard.down('Alt');
  await workerWaitsFor(chrome.worker, async () => (await chrome.storage.session.get('keysHeld')).keysHeld?.Alt);
  await page.click('#large2');
  await page.keyboard.up('Alt');
  await browserFinished('large2.bin');
  assert.equal(fs.statSync(downloaded('large2.bin')).size, large);
});

test('with the host missing the browser downloads the file', async () => {
  fs.rmSync(chrome.hostManifest);
  await page.click('#large3');
  await browserFinished('large3.bin');
  assert.equal(fs.statSync(downloaded('large3.bin')).size, large);
  const last = await window.clear();
  assert.deepEqual(last.items, []);
});

test('with the window closed the download waits for its start, and its run fetches it', async () => {
  await window.stop();
  assert.equal(ctl(home, ['browser', 'install', '--user-data-dir', chrome.profile]).status, 0, 'the host is back');
  await page.click('#large4');
  // The host answers once the link is in the store; the browser drops its download after that.
  for (const end = Date.now() + 30000; transitionLinks(home).length === 0; await new Promise((r) => setTimeout(r, 50)))
    if (Date.now() > end) throw new Error('the link never reached the hand-over store');
  assert.deepEqual(transitionLinks(home), [['large4', nginx.url('/large4.bin')]]);
  await workerWaitsFor(chrome.worker, async () => (await chrome.downloads.search({ urlRegex: 'large4' })).length === 0);
  const save = path.join(home.root, 'save');
  const run = ctl(home, ['run', '--transition', '--folder', save]);
  assert.match(run.stdout, /^1\t已经下载\t/, run.stdout + run.stderr);
  assert.equal(fs.statSync(path.join(save, 'large4.bin')).size, large);
  assert.equal(ctl(home, ['handover', '--clear']).status, 0);
});
