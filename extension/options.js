// The options page: every field is saved as it changes.
import { allowSite, allowedSites, forgetSite, sitePattern } from './cookies.js';
import { api, defaults, hostName, loadSettings, saveSettings } from './settings.js';

const text = (name, ...values) => api.i18n.getMessage(name, values);
const status = document.getElementById('status');

function say(message, isError = false) {
  status.textContent = message;
  status.classList.toggle('error', isError);
}

for (const element of document.querySelectorAll('[data-i18n]'))
  element.textContent = text(element.dataset.i18n);
document.getElementById('cookieSite').placeholder = text('optionsCookieSiteExample');
document.documentElement.lang = api.i18n.getUILanguage();

function read(element) {
  if (element.type === 'checkbox') return element.checked;
  if (element.type === 'number') return element.value === '' ? NaN : Number(element.value);
  return element.value;
}

const settings = await loadSettings();
for (const key of Object.keys(defaults)) {
  const element = document.getElementById(key);
  if (element.type === 'checkbox') element.checked = settings[key];
  else element.value = settings[key];
  element.addEventListener('change', async () => {
    const value = read(element);
    if (element.type === 'number' && !(value >= 0)) {
      say(text('optionsBadNumber'), true);
      return;
    }
    await saveSettings({ [key]: value });
    say(text('optionsSaved'));
  });
}
// The toolbar button switches the take-over too.
api.storage.onChanged.addListener((changes, area) => {
  if (area === 'local' && changes.takeOver) document.getElementById('takeOver').checked = changes.takeOver.newValue;
});

// The sites whose cookies go with their links: each asked for at the user's press, as the browser
// wants optional permissions asked.
async function showSites() {
  const list = document.getElementById('cookieSites');
  const sites = await allowedSites();
  list.replaceChildren(...sites.map((site) => {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.textContent = site.replace(/^\*:\/\//, '').replace(/\/\*$/, '');
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = text('optionsForget');
    remove.addEventListener('click', async () => {
      await forgetSite(site);
      say(text('optionsSaved'));
    });
    item.append(name, ' ', remove);
    return item;
  }));
  if (sites.length === 0) {
    const none = document.createElement('li');
    none.className = 'none';
    none.textContent = text('optionsNoCookieSites');
    list.append(none);
  }
}
document.getElementById('allowForm').addEventListener('submit', async (event) => {
  event.preventDefault();
  const input = document.getElementById('cookieSite');
  const pattern = sitePattern(input.value);
  if (!pattern) {
    say(text('optionsBadSite'), true);
    return;
  }
  let granted = false;
  try {
    granted = await allowSite(pattern);
  } catch (error) {
    say(String(error?.message ?? error), true);
    return;
  }
  if (granted) input.value = '';
  say(text(granted ? 'optionsSaved' : 'optionsNotAllowed'), !granted);
});
api.permissions.onAdded?.addListener(showSites);
api.permissions.onRemoved?.addListener(showSites);
await showSites();

try {
  const answer = await api.runtime.sendNativeMessage(hostName, { type: 'version' });
  document.getElementById('host').textContent = text('optionsHostFound', String(answer?.version ?? '?'));
} catch {
  document.getElementById('host').textContent = text('hostMissing');
}
