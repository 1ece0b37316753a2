// The file chooser as a reader meets it, in a program started without the driver (under
// automation the web view answers file choosers itself): Ctrl+O opens "Select File", a book
// chosen there opens and leaves no entry in the desktop's recent files, and the boss key
// takes the dialog away with the window.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 60_000 };
const CHOOSER_TITLE = '^Select File$';

describe('the file chooser', LIMIT, () => {
  let desktop;
  let book;
  before(async () => {
    desktop = await startDesktop();
    book = path.join(desktop.root, 'books', 'night-rain.txt');
    fs.mkdirSync(path.dirname(book));
    fs.writeFileSync(book, '第一章 夜雨\n\n巴山夜雨涨秋池。\n');
  }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const chooser = () => desktop.visibleWindow(['--name', CHOOSER_TITLE]);
  // Ctrl+O reaches the page once it has bound its keys; until then it is pressed again.
  const openChooser = (app) => waitUntil(async () => {
    const open = await chooser();
    if (open) return open;
    await desktop.xdotool('windowactivate', '--sync', await app.viewableWindow());
    await desktop.pressKeys('ctrl+o');
    return waitUntil(chooser, { timeout: 2000, what: 'the file chooser' }).catch(() => null);
  }, { timeout: 20_000, what: 'Ctrl+O to open the file chooser' });

  it('opens the chosen book and writes nothing into the desktop\'s recent files', LIMIT, async () => {
    const app = await desktop.launchUndriven();
    const dialog = await openChooser(app);
    await desktop.xdotool('windowactivate', '--sync', dialog);
    await desktop.pressKeys('ctrl+l');
    await desktop.xdotool('type', '--delay', '20', book);
    // a Return that comes while the entry still completes the name only completes it
    await waitUntil(async () => !(await chooser()) || desktop.pressKeys('Return').then(() => false),
      { interval: 500, what: 'the file chooser to take the typed book' });
    await waitUntil(async () => /night-rain/.test(await app.readDataFile('reader-memory.json') ?? ''),
      { what: 'the chosen book to reach the reading memory' });
    assert.equal(fs.existsSync(path.join(app.dataHome, 'recently-used.xbel')), false,
      'no recently-used.xbel in the data home');
  });

  it('goes with the window on the boss key, and the window comes back on the next press', LIMIT, async () => {
    const app = await desktop.launchUndriven();
    const main = await app.viewableWindow();
    await openChooser(app);
    // the page registers the boss key during its boot, by now well under way
    await waitUntil(async () => {
      await desktop.pressKeys('ctrl+alt+r');
      return waitUntil(async () => !(await desktop.isViewable(main)), { timeout: 2000 }).catch(() => false);
    }, { timeout: 20_000, what: 'the boss key to hide the window' });
    await waitUntil(async () => !(await chooser()), { what: 'the file chooser to go with the window' });
    await desktop.pressKeys('ctrl+alt+r');
    await waitUntil(() => desktop.isViewable(main), { what: 'the window to come back' });
    assert.equal(await chooser(), null, 'the given-up file chooser stays closed');
  });
});
