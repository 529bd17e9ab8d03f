// The cookies a page set go with its links to the window and to the host's store, for the sites the
// user allowed and no others; a server that wants the cookie gives the file to the run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { ctl, extensionAllowing, makeHome, startBrowser, startNginx, startWindow } from './support.mjs';
import { sitePattern } from '../../../extension/cookies.js';

let home;
let nginx;
let chrome;
let page;
let root;

// The page sets its login cookie (HttpOnly: no script of the page sees it) for the guarded files,
// which the server gives only to a request that brings it.
const locations = `
  location = /login.html { add_header Set-Cookie "login=yes; Path=/guarded/; HttpOnly"; }
  location /guarded/ { if ($cookie_login != "yes") { return 403; } }
`;

before(async () => {
  home = makeHome();
  // nginx's workers may run as another user: the site is a folder they can read.
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-site-'));
  fs.chmodSync(root, 0o755);
  fs.mkdirSync(path.join(root, 'guarded'), { mode: 0o755 });
  fs.writeFileSync(path.join(root, 'guarded', 'report.zip'), 'the report');
  fs.writeFileSync(path.join(root, 'guarded', 'other.zip'), 'the other');
  fs.writeFileSync(path.join(root, 'guarded', 'big.bin'), Buffer.alloc(2 * 1024 * 1024, 'b'));
  nginx = await startNginx(root, locations);
  const port = new URL(nginx.url('/')).port;
  // The links of one page: one of the allowed site, one of a site that set its cookie but is not allowed.
  fs.writeFileSync(path.join(root, 'login.html'), `<!DOCTYPE html><meta charset="utf-8">
<a id="report" href="/guarded/report.zip">报告</a>
<a id="other" href="http://localhost:${port}/guarded/other.zip">另一个</a>`);
  fs.writeFileSync(path.join(root, 'big.html'), '<!DOCTYPE html><a id="big" href="/guarded/big.bin">big</a>');
  chrome = await startBrowser(home, extensionAllowing(home, ['*://127.0.0.1/*']));
  page = await chrome.browser.newPage();
  await page.goto(`http://localhost:${port}/login.html`);
  await page.goto(nginx.url('/login.html'));
});

after(async () => {
  await chrome?.browser.close();
  await nginx?.stop();
  home?.remove();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

async function handPage() {
  const tab = await chrome.worker.evaluate(async () => (await chrome.tabs.query({ active: true }))[0]);
  const info = { menuItemId: 'page', frameId: 0, pageUrl: nginx.url('/login.html') };
  return chrome.worker.evaluate((info, tab) => menuClicked(info, tab), info, tab);
}

const setOptions = (options) => chrome.worker.evaluate((o) => chrome.storage.local.set(o), options);

test('without a window the cookie waits with the link, and the run brings it to the server', async () => {
  await setOptions({ openWindow: false });
  assert.deepEqual(await handPage(), { taken: 2 });
  const save = path.join(home.root, 'save');
  const run = ctl(home, ['run', '--transition', '--folder', save]);
  const lines = run.stdout.split('\n').filter(Boolean);
  assert.match(lines[0], /^1\t已经下载\t.*\/guarded\/report\.zip\t/, run.stdout + run.stderr);
  assert.match(lines[1], /^2\t无法下载\t.*localhost.*\/guarded\/other\.zip\t/, 'a site not allowed: no cookie');
  assert.equal(fs.readFileSync(path.join(save, '报告.zip'), 'utf8'), 'the report');
  assert.equal(ctl(home, ['handover', '--clear']).status, 0);
});

test('a download the browser hands over takes its cookie along', async (t) => {
  await setOptions({ openWindow: false, takeOver: true, minSizeMB: 1, types: 'bin' });
  t.after(async () => {
    await setOptions({ takeOver: false });
    await page.goto(nginx.url('/login.html'));
  });
  await page.goto(nginx.url('/big.html'));
  await page.click('#big');
  for (const end = Date.now() + 30000; !ctl(home, ['list', 'transition']).stdout.includes('big.bin');
       await new Promise((r) => setTimeout(r, 50)))
    if (Date.now() > end) throw new Error('the download never reached the hand-over store');
  const save = path.join(home.root, 'save-big');
  const run = ctl(home, ['run', '--transition', '--folder', save]);
  assert.match(run.stdout, /^1\t已经下载\t.*\/guarded\/big\.bin\t/, run.stdout + run.stderr);
  assert.equal(fs.statSync(path.join(save, 'big.bin')).size, 2 * 1024 * 1024);
  assert.equal(ctl(home, ['handover', '--clear']).status, 0);
});

test('an open window downloads the link with the cookie', async (t) => {
  await setOptions({ openWindow: true });
  const window = await startWindow(home);
  t.after(() => window.stop());
  assert.deepEqual(await handPage(), { taken: 2 });
  await window.waitFor((state) => state.items.length === 2, 'the links');
  window.start();
  const done = ['已经下载', '无法下载'];
  const ended = await window.waitFor((state) => state.items.every((i) => done.includes(i.state)), 'the run\'s end');
  assert.deepEqual(ended.items.map((i) => [i.name, i.state]), [['报告', '已经下载'], ['另一个', '无法下载']]);
  const placed = fs.readdirSync(home.root, { recursive: true }).filter((f) => f.endsWith('报告.zip') && !f.startsWith('save'));
  assert.equal(placed.length, 1, placed.join(' '));
  assert.equal(fs.readFileSync(path.join(home.root, placed[0]), 'utf8'), 'the report');
});

test('the options list the allowed sites only, and refuse what is no site\'s name', async (t) => {
  const options = await chrome.browser.newPage();
  t.after(() => options.close());
  await options.goto(`chrome-extension://${chrome.id}/options.html`);
  await options.waitForSelector('#cookieSites li');
  const sites = await options.$$eval('#cookieSites li span', (spans) => spans.map((s) => s.textContent));
  assert.deepEqual(sites, ['127.0.0.1'], 'the pages the content script runs on are no site allowed');
  await options.type('#cookieSite', 'two words');
  await options.click('#allowForm button');
  await options.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await options.$eval('#status', (p) => p.textContent), '请填写网站的名称，如 pan.example.com');
});

test('a site is allowed by its name, its subdomains by "*.", and nothing else', () => {
  const cases = [
    ['pan.example.com', '*://pan.example.com/*'],
    [' https://Pan.Example.com/share?id=1 ', '*://pan.example.com/*'],
    ['*.example.com', '*://*.example.com/*'],
    ['127.0.0.1:8080', '*://127.0.0.1/*'],
    ['例子.中国', '*://xn--fsqu00a.xn--fiqs8s/*'],
    ['', null],
    ['two words', null],
    ['*.https://example.com', null],
    ['javascript:alert(1)', null],
    ['*', null],
  ];
  for (const [typed, pattern] of cases) assert.equal(sitePattern(typed), pattern, typed);
});
