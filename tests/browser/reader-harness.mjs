// Starts the page server and headless Chromium with a fresh profile, and opens the reader.

import { chromium } from 'playwright-core';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { servePage } from '../../scripts/serve-page.mjs';

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Headless, Chromium hides scroll bars unless `scrollBars` asks for them.
export async function startBrowser({ viewport = { width: 820, height: 520 }, scrollBars = false } = {}) {
  const server = await servePage();
  const profile = await mkdtemp(join(tmpdir(), 'glimmerleaf-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ignoreDefaultArgs: scrollBars ? ['--hide-scrollbars'] : [],
    viewport,
  });
  return {
    url: server.url,
    context,
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export async function waitForBoot(page) {
  await page.waitForFunction(() => document.querySelector('#page-status')?.textContent !== '0 / 0');
}

// A page on an empty local storage, booted. `initScript` runs before the page's own script
// on every load, called with `initArg`.
export async function openReader(browser, { initScript, initArg } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (initScript) await page.addInitScript(initScript, initArg);
  await page.goto(browser.url);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await waitForBoot(page);
  page.errors = errors;
  return page;
}

export async function importBook(page, name, bytes) {
  await page.setInputFiles('#file-input', { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
  await page.waitForFunction(() => document.querySelector('#hint').textContent === '已导入，方向键可直接阅读');
}

export async function storedRecord(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('glimmerleaf-state-v1')));
}

// Resolves once the page has drawn a frame: the slider inputs that came after their frame's
// re-cut are re-cut in the next one.
export const frameDrawn = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

export async function moveSlider(page, selector, value) {
  await page.locator(selector).fill(value);
  await frameDrawn(page);
}

export const text = (page, selector) => page.locator(selector).textContent();

export const hasClass = (page, selector, name) => page.locator(selector).evaluate((el, wanted) => el.classList.contains(wanted), name);

export const focusedId = (page) => page.evaluate(() => document.activeElement.id);
