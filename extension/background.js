// The extension's worker: the three menu actions, the take-over of the browser's downloads, the
// toolbar switch. Everything goes to the window through the native host.
import { cookieHeader, cookieStoreOf } from './cookies.js';
import { api, hostName, loadSettings, saveSettings, typeList } from './settings.js';

const menus = api.contextMenus ?? api.menus;
const text = (name, ...values) => api.i18n.getMessage(name, values);

// A message to the host holds at most this many links and bytes, below the host's own bounds.
const linksPerMessage = 10000;
const bytesPerMessage = 900 * 1024;

// ---- hand-over

function withoutFragment(address) {
  try {
    const url = new URL(address);
    url.hash = '';
    return url.href;
  } catch {
    return '';
  }
}

// The host takes addresses of at most 8 KiB: a longer one would have it refuse the whole message.
const maxAddress = 8 * 1024;
const fits = (address) => new TextEncoder().encode(address).length <= maxAddress;

// The page as the referrer: an http or https address, as browsers send it (without its fragment).
function referrerOf(address) {
  const page = withoutFragment(address ?? '');
  return /^https?:/i.test(page) && fits(page) ? page : '';
}

// The headers the browser sends with a request for each address: its user agent, and its cookies
// from the store (cookieStoreOf) where the user allowed them.
async function requestHeaders(addresses, store) {
  const unique = [...new Set(addresses)];
  const storeId = await cookieStoreOf(store).catch(() => undefined);
  const cookies = new Map(await Promise.all(unique.map(async (a) => [a, await cookieHeader(a, storeId)])));
  return addresses.map((address) => {
    const cookie = cookies.get(address);
    return { 'User-Agent': navigator.userAgent, ...(cookie && { Cookie: cookie }) };
  });
}

// Hands the links to the window, in messages the host takes; the host's refusal is thrown.
// Returns how many were taken.
async function handOver(links, settings) {
  let taken = 0;
  for (let first = 0; first < links.length;) {
    const message = { type: 'add', open: settings.openWindow, links: [] };
    let bytes = 64;
    while (first < links.length && message.links.length < linksPerMessage) {
      const size = new TextEncoder().encode(JSON.stringify(links[first])).length + 1;
      if (message.links.length > 0 && bytes + size > bytesPerMessage) break;
      message.links.push(links[first++]);
      bytes += size;
    }
    let answer;
    try {
      answer = await api.runtime.sendNativeMessage(hostName, message);
    } catch (error) {
      throw new Error(/not found|no such native application/i.test(String(error?.message)) ? text('hostMissing')
                                                                                            : String(error?.message ?? error));
    }
    if (!answer?.ok) throw new Error(String(answer?.error ?? '?'));
    taken += Number(answer.taken) || 0;
  }
  return taken;
}

function notify(message) {
  return api.notifications
    .create({ type: 'basic', iconUrl: 'icons/128.png', title: text('extensionName'), message })
    .catch(() => {});
}

// ---- the menu actions

const menuItems = [
  { id: 'link', contexts: ['link'], title: 'menuLink' },
  { id: 'selection', contexts: ['selection'], title: 'menuSelection' },
  { id: 'page', contexts: ['page'], title: 'menuPage' },
];

async function createMenus() {
  await menus.removeAll();
  for (const item of menuItems)
    menus.create({ id: item.id, contexts: item.contexts, title: text(item.title) });
}

// The page's links as its own script finds them; a page opened before the extension came gets the
// script now, as the menu's click allows.
async function collect(tab, frameId, request) {
  const ask = () => api.tabs.sendMessage(tab.id, request, { frameId });
  let answer;
  try {
    answer = await ask();
  } catch {
    await api.scripting.executeScript({ target: { tabId: tab.id, frameIds: [frameId] }, files: ['content.js'] });
    answer = await ask();
  }
  return Array.isArray(answer?.links) ? answer.links : [];
}

// What the menu does on a click; the links go to the window in page order with their names.
// Returns how many the window took, or the reason it took none.
async function menuClicked(info, tab) {
  if (!menuItems.some((item) => item.id === info.menuItemId)) return { taken: 0 };
  try {
    const settings = await loadSettings();
    const found = (await collect(tab, info.frameId ?? 0, {
      type: 'collect', what: info.menuItemId, linkUrl: info.linkUrl, media: settings.includeMedia,
    })).filter((link) => fits(link.url));
    if (found.length === 0) {
      notify(text('noLinks'));
      return { taken: 0 };
    }
    const referrer = referrerOf(info.frameUrl ?? info.pageUrl ?? tab.url);
    const headers = await requestHeaders(found.map((link) => link.url), { tabId: tab.id, storeId: tab.cookieStoreId });
    const links = found.map((link, i) => ({
      url: link.url, name: link.name, ...(referrer && { referrer }), headers: headers[i],
    }));
    return { taken: await handOver(links, settings) };
  } catch (error) {
    notify(text('handOverFailed', error.message));
    return { error: error.message };
  }
}
// Reached by name as well, so a test can click as the menu does.
globalThis.menuClicked = menuClicked;

// ---- the take-over of the browser's downloads

// The modifier keys held in the pages, and the links pressed with one held in the last minute, kept
// for the session: the worker may be stopped between a key and the download it lets go.
const pressMemory = 60 * 1000;

async function bypassed(item, key) {
  if (!key) return false;
  const { keysHeld = {}, pressedLinks = [] } = await api.storage.session.get(['keysHeld', 'pressedLinks']);
  if (keysHeld[key]) return true;
  const addresses = [withoutFragment(item.url), withoutFragment(item.finalUrl ?? '')];
  return pressedLinks.some((press) => press.keys[key] && Date.now() - press.at < pressMemory &&
                                      addresses.includes(press.url));
}

function extensionOf(name) {
  const base = String(name ?? '').split(/[\\/]/).pop();
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(dot + 1).toLowerCase() : '';
}

function titleOf(name) {
  const base = String(name ?? '').split(/[\\/]/).pop();
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(0, dot) : base;
}

function urlExtension(address) {
  try {
    return extensionOf(decodeURIComponent(new URL(address).pathname));
  } catch {
    return '';
  }
}

// Whether the window should have this download, the bypass key aside: take-over on, an address the
// window can fetch, not known to be smaller than the least size, of a type in the list.
function wanted(item, settings) {
  const address = item.finalUrl || item.url;
  if (!settings.takeOver || item.state !== 'in_progress' || !/^(https?|ftp):/i.test(address) || !fits(address))
    return false;
  const size = item.totalBytes > 0 ? item.totalBytes : item.fileSize > 0 ? item.fileSize : -1;
  if (size >= 0 && size < Number(settings.minSizeMB) * 1024 * 1024) return false;
  const types = typeList(settings.types);
  const type = extensionOf(item.filename) || urlExtension(address);
  return types.length === 0 || types.includes(type);
}

// A download the window should have waits paused in the browser until the host says the window took
// it; only then does the browser drop it. Whatever fails, the browser goes on with it.
async function takeOver(item, suggest) {
  let settings;
  let paused = false;
  try {
    settings = await loadSettings();
    if (wanted(item, settings) && !(await bypassed(item, settings.bypassKey))) {
      await api.downloads.pause(item.id);
      paused = true;
    }
  } catch {
    // not paused: it stays with the browser
  } finally {
    suggest();
  }
  if (!paused) return;
  let taken = false;
  try {
    const url = item.finalUrl || item.url;
    const link = { url, name: titleOf(item.filename), headers: (await requestHeaders([url], {
      tabId: item.tabId, storeId: item.cookieStoreId, incognito: item.incognito,
    }))[0] };
    const referrer = referrerOf(item.referrer);
    if (referrer) link.referrer = referrer;
    taken = (await handOver([link], settings)) === 1;
  } catch (error) {
    notify(text('handOverFailed', error.message));
  }
  try {
    if (taken) {
      await api.downloads.cancel(item.id);
      await api.downloads.erase({ id: item.id });
    } else {
      await api.downloads.resume(item.id);
    }
  } catch {
    // the user acted on it meanwhile
  }
}

// Chromium names the file before it writes it: there the type is known. Firefox has named it when
// the download is made.
if (api.downloads.onDeterminingFilename) {
  api.downloads.onDeterminingFilename.addListener((item, suggest) => {
    takeOver(item, () => suggest());
    return true;  // suggest comes later
  });
} else {
  api.downloads.onCreated.addListener((item) => takeOver(item, () => {}));
}

api.runtime.onMessage.addListener((message, sender) => {
  if (sender.id !== api.runtime.id || !message || typeof message !== 'object') return;
  const keys = {
    Alt: message.keys?.Alt === true, Shift: message.keys?.Shift === true, Control: message.keys?.Control === true,
  };
  if (message.type === 'keys') {
    api.storage.session.set({ keysHeld: keys });
  } else if (message.type === 'click' && typeof message.url === 'string') {
    const now = Date.now();
    api.storage.session.get('pressedLinks').then(({ pressedLinks = [] }) => api.storage.session.set({
      pressedLinks: [...pressedLinks.filter((press) => now - press.at < pressMemory),
                     { url: withoutFragment(message.url), keys, at: now }],
    }));
  }
});

// ---- the toolbar switch

async function showSwitch() {
  const { takeOver } = await loadSettings();
  await api.action.setTitle({ title: text(takeOver ? 'actionTitleOn' : 'actionTitleOff') });
  await api.action.setBadgeText({ text: takeOver ? text('badgeOn') : '' });
  await api.action.setBadgeBackgroundColor({ color: '#2e7d32' });
}

api.action.onClicked.addListener(async () => {
  const { takeOver } = await loadSettings();
  await saveSettings({ takeOver: !takeOver });
});

api.storage.onChanged.addListener((changes, area) => {
  if (area === 'local' && 'takeOver' in changes) showSwitch();
});

menus.onClicked.addListener(menuClicked);
api.runtime.onInstalled.addListener(() => { createMenus(); showSwitch(); });
api.runtime.onStartup.addListener(() => { createMenus(); showSwitch(); });
