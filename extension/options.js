// The options page: every field is saved as it changes.
import { api, defaults, hostName, loadSettings, saveSettings } from './settings.js';

const text = (name, ...values) => api.i18n.getMessage(name, values);
const status = document.getElementById('status');

function say(message, isError = false) {
  status.textContent = message;
  status.classList.toggle('error', isError);
}

for (const element of document.querySelectorAll('[data-i18n]'))
  element.textContent = text(element.dataset.i18n);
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

try {
  const answer = await api.runtime.sendNativeMessage(hostName, { type: 'version' });
  document.getElementById('host').textContent = text('optionsHostFound', String(answer?.version ?? '?'));
} catch {
  document.getElementById('host').textContent = text('hostMissing');
}
