// The cookies the browser would send with a link, for the sites the user allowed in the options:
// the extension holds the cookies permission only for them (optional permissions).
import { api } from './settings.js';

// The permission that lets the extension read a site's cookies, from a host name, "*.host" (its
// subdomains too) or an address the user typed: the site's pattern for both schemes; null for
// anything else.
export function sitePattern(text) {
  let typed = String(text ?? '').trim().toLowerCase();
  const wild = typed.startsWith('*.');
  if (wild) typed = typed.slice(2);
  const isAddress = /^[a-z][a-z0-9+.-]*:\/\//.test(typed);
  if (wild && isAddress) return null;
  let host;
  try {
    host = new URL(isAddress ? typed : `http://${typed}`).hostname;
  } catch {
    return null;
  }
  if (!/^[a-z0-9-]+(\.[a-z0-9-]+)*$|^\[[0-9a-f:.]+\]$/.test(host) || (wild && host.startsWith('['))) return null;
  return `*://${wild ? '*.' : ''}${host}/*`;
}

// The site patterns the user allowed, as the browser holds them; the pages the content script runs
// on are among the browser's origins but give no cookie.
export async function allowedSites() {
  const { origins = [], permissions = [] } = await api.permissions.getAll();
  const scripted = new Set((api.runtime.getManifest().content_scripts ?? []).flatMap((c) => c.matches ?? []));
  return permissions.includes('cookies') ? origins.filter((o) => /^(\*|https?):\/\//.test(o) && !scripted.has(o)) : [];
}

// Asks for the site at the user's gesture; true when the browser granted it.
export function allowSite(pattern) {
  return api.permissions.request({ permissions: ['cookies'], origins: [pattern] });
}

export async function forgetSite(pattern) {
  await api.permissions.remove({ origins: [pattern] });
  if ((await allowedSites()).length === 0) await api.permissions.remove({ permissions: ['cookies'] });
}

// The cookie store of a tab, or of a download made in one: a private window's cookies never go with
// a link of a normal one, nor the other way. undefined when it cannot be told: no cookies then.
export async function cookieStoreOf({ tabId, storeId, incognito }) {
  if (!api.cookies) return undefined;
  if (storeId) return storeId;  // Firefox names it on tabs and downloads
  const stores = await api.cookies.getAllCookieStores();
  if (tabId !== undefined && tabId >= 0) return stores.find((s) => s.tabIds.includes(tabId))?.id;
  if (incognito === false) return stores.find((s) => s.id === '0')?.id;
  return undefined;
}

// The Cookie header the browser sends with a request for the address from the store: its cookies
// for that address (domain, path, secure and expiry as the browser matches them), longest path
// first, then oldest, as getAll gives them. '' without the permission for the site or a store.
export async function cookieHeader(address, storeId) {
  if (!api.cookies || !storeId) return '';
  try {
    const cookies = await api.cookies.getAll({ url: address, storeId });
    return cookies.map((c) => (c.name ? `${c.name}=${c.value}` : c.value)).join('; ');
  } catch {
    return '';
  }
}
