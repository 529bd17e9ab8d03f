// The extension's settings, kept in the browser's local storage; the worker and the options page
// read them here.
export const api = globalThis.browser ?? globalThis.chrome;

export const hostName = 'com.quorvex.download';

export const defaults = {
  includeMedia: false,   // "all links of the page" also takes images, audio and video
  openWindow: true,      // the host starts the window when none is open
  takeOver: false,       // the browser's downloads go to the window
  minSizeMB: 1,          // smaller ones stay with the browser
  types: 'zip rar 7z gz bz2 xz tar iso img dmg exe msi apk deb rpm mp4 mkv avi mov wmv flv webm mp3 flac wav ape pdf',
  bypassKey: 'Alt',      // held while a download starts, it stays with the browser ('' for none)
};

export async function loadSettings() {
  const stored = await api.storage.local.get(Object.keys(defaults));
  return { ...defaults, ...stored };
}

export function saveSettings(changes) {
  return api.storage.local.set(changes);
}

// The extensions of the types list, lower case, without dots; empty for every type.
export function typeList(text) {
  return String(text).toLowerCase().split(/[\s,;，；]+/).map((t) => t.replace(/^\.+/, '')).filter(Boolean);
}
