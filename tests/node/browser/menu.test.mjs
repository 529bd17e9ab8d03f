// The three menu actions, called in the extension's worker as its menu does: the right links, in
// page order, with their names, reach the hand-over store without a window and the list of an open one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ctl, makeHome, startBrowser, startNginx, startWindow, transitionLinks } from './support.mjs';

let home;
let nginx;
let chrome;
let page;
let tab;

before(async () => {
  home = makeHome();
  nginx = await startNginx(fileURLToPath(new URL('pages', import.meta.url)));
  chrome = await startBrowser(home);
  page = await chrome.browser.newPage();
  await page.goto(nginx.url('/links.html'));
  tab = await chrome.worker.evaluate(async () => (await chrome.tabs.query({ active: true }))[0]);
});

after(async () => {
  await chrome?.browser.close();
  await nginx?.stop();
  home?.remove();
});

const file = (name) => nginx.url(`/files/${name}`);

// The menu's click on what the user chose; what the handler says it handed over.
async function menu(what, extra = {}, clicked = '#one') {
  if (what === 'link') await page.click(clicked, { button: 'right' });
  if (what === 'selection') {
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('chosen'));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
  }
  const info = { menuItemId: what, frameId: 0, pageUrl: nginx.url('/links.html'), ...extra };
  return chrome.worker.evaluate((info, tab) => menuClicked(info, tab), info, tab);
}

const setOptions = (options) => chrome.worker.evaluate((o) => chrome.storage.local.set(o), options);

function expected() {
  const link = [['第一个 文件', file('one.zip')]];
  const selection = [['三', file('three.zip')], ['四', file('four.zip')]];
  const page = [...link, ['第二个', file('two.zip')], ...selection, ['五的图', file('five.zip')],
                ['六', 'ftp://127.0.0.1/six.iso']];
  const media = [...page.slice(0, 5), ['五的图', nginx.url('/pic.png')], page[5], ['影片', nginx.url('/movie.mp4')]];
  return { link, selection, page, media };
}

// Each action as the menu calls it, with the links it hands over.
function actions() {
  const want = expected();
  return [
    ['link', { linkUrl: file('one.zip') }, want.link],
    ['selection', {}, want.selection],
    ['page', {}, want.page],
  ];
}

test('without a window the links wait in the hand-over store', async () => {
  await setOptions({ openWindow: false, includeMedia: false });
  for (const [what, extra, links] of actions()) {
    assert.deepEqual(await menu(what, extra), { taken: links.length }, what);
    assert.deepEqual(transitionLinks(home), links, what);
    assert.equal(ctl(home, ['handover', '--clear']).status, 0);
  }
  await setOptions({ includeMedia: true });
  const { media } = expected();
  assert.deepEqual(await menu('page'), { taken: media.length });
  assert.deepEqual(transitionLinks(home), media, 'images and media in page order, named by alt and title');
  assert.equal(ctl(home, ['handover', '--clear']).status, 0);
});

test('a download client\'s link is handed over as the address it holds, only when picked', async () => {
  await setOptions({ openWindow: false, includeMedia: false });
  const xunlei = await page.$eval('#xunlei', (a) => a.getAttribute('href'));
  assert.deepEqual(await menu('link', { linkUrl: xunlei }, '#xunlei'), { taken: 1 });
  assert.deepEqual(transitionLinks(home), [['迅雷下载', 'http://127.0.0.1/files/seven.zip']]);
  assert.equal(ctl(home, ['handover', '--clear']).status, 0);
  const bad = await page.$eval('#bad', (a) => a.getAttribute('href'));
  const refused = await menu('link', { linkUrl: bad }, '#bad');
  assert.match(refused.error ?? '', /迅雷链接里不是 http、https 或 ftp 网址/);
  assert.deepEqual(transitionLinks(home), []);
});

test('an open window lists them checked, with their names', async (t) => {
  await setOptions({ openWindow: true, includeMedia: false });
  const window = await startWindow(home);
  t.after(() => window.stop());
  for (const [what, extra, links] of actions()) {
    assert.deepEqual(await menu(what, extra), { taken: links.length }, what);
    const shown = await window.waitFor((state) => state.items.length > 0, what);
    assert.deepEqual(shown.items.map((item) => [item.name, item.url]), links, what);
    assert.ok(shown.items.every((item) => item.checked), `${what}: checked`);
    assert.deepEqual(transitionLinks(home), [], `${what}: nothing waits in the store`);
    await window.clear();
  }
});

test('a page without links says so and hands nothing over', async () => {
  await page.goto(nginx.url('/files/'));
  const empty = await chrome.worker.evaluate(async () => (await chrome.tabs.query({ active: true }))[0]);
  await page.setContent('<p>没有链接 <a href="javascript:void 0">脚本</a></p>');
  assert.deepEqual(await chrome.worker.evaluate((tab) => menuClicked({ menuItemId: 'page', frameId: 0 }, tab), empty),
                   { taken: 0 });
  assert.deepEqual(transitionLinks(home), []);
});

test('a Chinese browser shows the menus in Chinese', async () => {
  const titles = await chrome.worker.evaluate(() => ['menuLink', 'menuSelection', 'menuPage'].map((m) => chrome.i18n.getMessage(m)));
  assert.deepEqual(titles, ['用 Quorvex 下载', '用 Quorvex 下载选中的链接', '用 Quorvex 下载本页所有链接']);
});
