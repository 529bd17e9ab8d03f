// "用 Quorvex 下载本页所有链接" on a page of 10,000 links: the time from the menu's click until all of
// them are in the open window's list, and the longest the window's event loop went unserved meanwhile;
// beside it the same links handed over as a script does (quorvexctl handover --file).
// Run by bench/browser.sh.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { makeHome, startBrowser, startNginx, startWindow } from '../tests/node/browser/support.mjs';

const count = 10000;
const runs = Number(process.env.RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = makeHome();
const site = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-site-'));
fs.chmodSync(site, 0o755);
const links = Array.from({ length: count }, (_, i) => `<li><a href="files/part-${i}.zip">第 ${i} 部分 下载</a></li>`);
fs.writeFileSync(path.join(site, 'page.html'), `<!DOCTYPE html><meta charset="utf-8"><ul>${links.join('\n')}</ul>`);
fs.writeFileSync(path.join(home.root, 'links.txt'),
                 Array.from({ length: count }, (_, i) => `http://h/files/part-${i}.zip\t第 ${i} 部分 下载\n`).join(''));
const nginx = await startNginx(site);
const chrome = await startBrowser(home);
const window = await startWindow(home);
try {
  const page = await chrome.browser.newPage();
  await page.goto(nginx.url('/page.html'));
  const tab = await chrome.worker.evaluate(async () => (await chrome.tabs.query({ active: true }))[0]);
  const menu = [];
  const script = [];
  for (let run = 0; run < runs; ++run) {
    await window.clear();
    let start = performance.now();
    await chrome.worker.evaluate((tab) => menuClicked({ menuItemId: 'page', frameId: 0 }, tab), tab);
    let shown = await window.waitFor((state) => state.items.length === count);
    menu.push([performance.now() - start, shown.stall]);

    await window.clear();
    start = performance.now();
    // Not spawned synchronously: the window's lines must be read meanwhile.
    await promisify(execFile)(process.env.QUORVEXCTL, ['handover', '--file', path.join(home.root, 'links.txt')], { env: home.env });
    shown = await window.waitFor((state) => state.items.length === count);
    script.push([performance.now() - start, shown.stall]);
  }
  const row = (what, times) => console.log(`${what.padEnd(58)} ${median(times.map((t) => t[0])).toFixed(0).padStart(6)} ms` +
                                           `   longest stall ${Math.max(...times.map((t) => t[1]))} ms`);
  console.log(`${count} links into the open window's list, median of ${runs} runs`);
  row('menu "本页所有链接" (extension -> native host -> channel)', menu);
  row('quorvexctl handover --file (transition table -> notice)', script);
} finally {
  await chrome.browser.close();
  await window.stop();
  await nginx.stop();
  home.remove();
  fs.rmSync(site, { recursive: true, force: true });
}
