// In every page: finds the links the menu actions ask for, remembers what was right-clicked, and
// tells the worker which modifier keys are held, for the key that leaves a download to the browser.
(() => {
  if (globalThis.quorvexContent) return;  // injected again into a page that has it
  globalThis.quorvexContent = true;
  const api = globalThis.browser ?? globalThis.chrome;

  const schemes = new Set(['http:', 'https:', 'ftp:']);
  const anchors = 'a[href], area[href]';
  const media = 'img, video, audio, source[src]';
  let rightClicked = null;

  // A name as the list shows it: one line, no control characters, at most 200 characters.
  function clean(text) {
    const line = String(text ?? '').replace(/[\u0000-\u001f\u007f-\u009f\s]+/g, ' ').trim();
    return Array.from(line).slice(0, 200).join('');
  }

  // The absolute address without its fragment, which no server sees; null unless http, https or ftp.
  function addressOf(raw) {
    if (raw == null || String(raw).trim().startsWith('#')) return null;  // a place on this page
    try {
      const url = new URL(String(raw), document.baseURI);
      if (!schemes.has(url.protocol)) return null;
      url.hash = '';
      return url.href;
    } catch {
      return null;
    }
  }

  // A download client's link (thunder://, flashget://, qqdl://) as the page wrote it: its Base64 is
  // case-sensitive, so it is not taken apart as an address. The host unwraps it.
  const wrappers = /^(thunder|flashget|qqdl):\/\//i;
  function wrappedOf(raw) {
    const text = String(raw ?? '').trim();
    return wrappers.test(text) ? text : null;
  }

  // With wrapped, a download client's link counts too: only where the user picked that one link,
  // so that one which holds no address of the web never fails a whole page's hand-over.
  function linkOf(element, wrapped = false) {
    const tag = element.localName;
    if (tag === 'a' || tag === 'area') {
      const href = element.getAttribute('href') ?? element.getAttribute('xlink:href');
      const url = addressOf(href) ?? (wrapped ? wrappedOf(href) : null);
      const image = element.querySelector?.('img[alt]');
      const name = clean(element.innerText ?? element.textContent) || clean(element.getAttribute('title')) ||
                   clean(element.getAttribute('alt')) || clean(image?.getAttribute('alt'));
      return url && { url, name };
    }
    if (tag === 'source') {
      const url = addressOf(element.getAttribute('src'));
      return url && { url, name: clean(element.parentElement?.getAttribute('title')) };
    }
    const url = addressOf(element.currentSrc || element.getAttribute('src'));
    return url && { url, name: clean(element.getAttribute('alt')) || clean(element.getAttribute('title')) };
  }

  // In page order, each address once, under the name it first had.
  function linksOf(elements) {
    const seen = new Set();
    const links = [];
    for (const element of elements) {
      const link = linkOf(element);
      if (link && !seen.has(link.url)) {
        seen.add(link.url);
        links.push(link);
      }
    }
    return links;
  }

  function collect({ what, linkUrl, media: withMedia }) {
    if (what === 'page')
      return linksOf(document.querySelectorAll(withMedia ? `${anchors}, ${media}` : anchors));
    if (what === 'selection') {
      const selection = getSelection();
      if (!selection || selection.isCollapsed) return [];
      return linksOf(Array.from(document.querySelectorAll(anchors)).filter((a) => selection.containsNode(a, true)));
    }
    // The link right-clicked, or else the first with its address.
    const url = addressOf(linkUrl) ?? wrappedOf(linkUrl);
    if (!url) return [];
    const clicked = rightClicked?.closest?.(anchors);
    const link = (clicked && linkOf(clicked, true)?.url === url && linkOf(clicked, true)) ||
                 Array.from(document.querySelectorAll(anchors), (a) => linkOf(a, true)).find((l) => l?.url === url);
    return [{ url, name: link?.name ?? '' }];
  }

  addEventListener('contextmenu', (event) => { rightClicked = event.target; }, true);

  api.runtime.onMessage.addListener((message, _sender, respond) => {
    if (message?.type !== 'collect') return false;
    respond({ links: collect(message) });
    return false;
  });

  // Modifier keys, as they change, and a press on a link with one held.
  let held = { Alt: false, Shift: false, Control: false };
  const keysOf = (event) => ({ Alt: event.altKey, Shift: event.shiftKey, Control: event.ctrlKey });
  const tell = (message) => api.runtime.sendMessage(message).catch(() => {});
  function keysChanged(keys) {
    if (keys.Alt === held.Alt && keys.Shift === held.Shift && keys.Control === held.Control) return;
    held = keys;
    tell({ type: 'keys', keys });
  }
  addEventListener('keydown', (event) => keysChanged(keysOf(event)), true);
  addEventListener('keyup', (event) => keysChanged(keysOf(event)), true);
  addEventListener('blur', () => keysChanged({ Alt: false, Shift: false, Control: false }), true);
  addEventListener('mousedown', (event) => {
    const keys = keysOf(event);
    const link = event.target?.closest?.(anchors);
    const url = link && addressOf(link.getAttribute('href'));
    if (url && (keys.Alt || keys.Shift || keys.Control)) tell({ type: 'click', url, keys });
  }, true);
})();
