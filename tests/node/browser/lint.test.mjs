// The extension as Firefox's linter reads it, and its texts in both languages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { extensionDir } from './support.mjs';

test('web-ext lint finds no error', () => {
  const webExt = fileURLToPath(new URL('../node_modules/.bin/web-ext', import.meta.url));
  let output;
  try {
    output = execFileSync(webExt, ['lint', '--source-dir', extensionDir, '--output', 'json', '--no-config-discovery'],
                          { encoding: 'utf8' });
  } catch (failed) {
    output = failed.stdout;  // it exits 1 on errors, with the same report
  }
  const report = JSON.parse(output);
  assert.deepEqual(report.errors, [], JSON.stringify(report.errors));
  // Chromium starts the worker, Firefox the scripts: both keys stay, and only that is warned of.
  assert.deepEqual(report.warnings.map((w) => w.code), ['MANIFEST_FIELD_UNSUPPORTED']);
});

test('the menus speak Chinese, and English has every text', () => {
  const messages = (locale) =>
    JSON.parse(fs.readFileSync(path.join(extensionDir, '_locales', locale, 'messages.json'), 'utf8'));
  const zh = messages('zh_CN');
  const en = messages('en');
  assert.equal(zh.menuLink.message, '用 Quorvex 下载');
  assert.equal(zh.menuSelection.message, '用 Quorvex 下载选中的链接');
  assert.equal(zh.menuPage.message, '用 Quorvex 下载本页所有链接');
  assert.deepEqual(Object.keys(en).sort(), Object.keys(zh).sort());
  const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'manifest.json'), 'utf8'));
  assert.equal(manifest.default_locale, 'zh_CN');
});
