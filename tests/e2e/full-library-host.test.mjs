// The host with a full reading memory (twenty books of several MB, so every save takes its
// time): a termination signal during a pending save ends the program with status 0 once the
// page has stored the page turned to; a second start on the same data folder shows the
// running copy's window and ends with 0, opening no window and leaving the store as it was;
// the stores' stale temporary files go at start and with "清空全部"; the window manager's
// move of the window is saved by the host itself.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';
import { makeFullLibrary, MEMORY_FILE_NAME } from './full-library.mjs';

const LIMIT = { timeout: 180_000 };
const SUITE_LIMIT = { timeout: 900_000 };
// the end of boot stores the restored book at once: a whole save of the large file
const MEMORY_COMMANDS = ['save_reader_memory', 'update_reader_progress', 'list_reader_memories', 'load_reader_memory',
  'load_reader_memory_by_key', 'remove_reader_memory', 'clear_reader_memories'];
const RESTORED_AND_STORED = "document.querySelector('#memory-status').textContent.startsWith('已记住：第 ')";

describe('the host with a full reading memory', SUITE_LIMIT, () => {
  let desktop;
  before(async () => { desktop = await startDesktop(); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  let libraries = 0;
  const fullLibrary = (options) => makeFullLibrary(path.join(desktop.root, `library-${++libraries}`), options);
  const launchOn = async (library) => {
    const app = await desktop.launch({ dataHome: library.dataHome });
    await app.waitForPage(RESTORED_AND_STORED, { timeout: 60_000, what: 'the restored book stored' });
    return app;
  };
  const storedBook = (library) => JSON.parse(fs.readFileSync(library.memoryFile, 'utf8')).books[0];
  const fingerprint = (file) => {
    const { mtimeMs, ino, size } = fs.statSync(file);
    return { mtimeMs, ino, size, sha: crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex') };
  };

  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    it(`${signal} during a pending save stores the page turned to and exits with 0`, LIMIT, async () => {
      const library = fullLibrary();
      const app = await launchOn(library);
      const pending = await app.executeAsyncFunction(`
        const { pageVars } = await import('/state.js');
        for (let turn = 0; turn < 3; turn++) document.querySelector('#next-page').click();
        return pageVars.memorySaveTimer !== null;`);
      assert.equal(pending, true, 'the page turns wait in the delayed save');
      const shown = await app.text('#page-status');
      app.signal(signal);
      assert.equal(await app.waitForExit({ timeout: 20_000 }), 0);
      assert.equal(storedBook(library).pageIndex + 1, Number(shown.split(' / ')[0]), `stored, shown ${shown}`);
    });
  }

  it('a second start on the same folder shows the running window and ends with 0, touching nothing', LIMIT, async () => {
    const library = fullLibrary();
    const app = await launchOn(library);
    // the running copy's own saves are held from here on: whatever changes the store now
    // is the second start's doing
    // (the bridge is frozen: its message channel is where a call can be held)
    const settled = await app.executeAsyncFunction(`const channel = window.webkit.messageHandlers.glimmerleaf;
      const send = channel.postMessage.bind(channel);
      const held = new Set(arguments[0]);
      channel.postMessage = (message) => held.has(message.command) ? new Promise(() => {}) : send(message);
      // the memory's commands run in the order sent: this answer comes once any save on its way is done
      await send({ command: 'list_reader_memories', args: '{}' });
      return true;`, MEMORY_COMMANDS);
    assert.equal(settled, true, JSON.stringify(settled));
    const clients = await desktop.x('xprop', '-root', '_NET_CLIENT_LIST');
    assert.deepEqual(await app.invoke('hide_to_background'), { ok: true, value: null });
    await app.waitForMapped(false);
    const folder = fs.readdirSync(library.dataFolder).sort();
    const store = fingerprint(library.memoryFile);

    const second = await app.startAgain();
    assert.deepEqual({ code: second.code, stderr: second.stderr }, { code: 0, stderr: '' });
    await app.waitForMapped(true);
    assert.equal(await desktop.x('xprop', '-root', '_NET_CLIENT_LIST'), clients, 'no other window came');
    assert.deepEqual(fingerprint(library.memoryFile), store);
    assert.deepEqual(fs.readdirSync(library.dataFolder).sort(), folder);
  });

  it('says on standard error when the running copy cannot be reached, and still ends with 0', LIMIT, async () => {
    const library = fullLibrary({ books: 2, bookBytes: 100_000 });
    const app = await launchOn(library);
    // the running copy's socket gone, as a folder cleaned by hand leaves it
    fs.rmSync(path.join(library.dataFolder, 'instance.socket'));
    const store = fingerprint(library.memoryFile);
    const second = await app.startAgain();
    assert.equal(second.code, 0);
    assert.match(second.stderr, /^Glimmerleaf already runs on the data folder .+ and could not be asked to show its window: No such file or directory\n$/);
    assert.deepEqual(fingerprint(library.memoryFile), store);
  });

  it('removes the stores\' stale temporary files at start and with "清空全部"', LIMIT, async () => {
    const library = fullLibrary();
    const stale = ['reader-memory.json.k1LLed.tmp', 'window-state.json.Xy12Z9.tmp'];
    // a killed save's file holds the library as it was
    fs.copyFileSync(library.memoryFile, path.join(library.dataFolder, stale[0]));
    fs.writeFileSync(path.join(library.dataFolder, stale[1]), '{"x":1');
    const app = await launchOn(library);
    assert.deepEqual(stale.filter((name) => fs.existsSync(path.join(library.dataFolder, name))), []);

    // one that turns up while the program runs goes with the memory it holds
    const later = path.join(library.dataFolder, 'reader-memory.json.Later1.tmp');
    fs.copyFileSync(library.memoryFile, later);
    await app.click('#toggle-settings');
    await app.execute("document.querySelector('#clear-all-memory').scrollIntoView({ block: 'center' });");
    await app.click('#clear-all-memory');
    await app.waitForPage("document.querySelector('#memory-status').textContent === '已清空全部阅读记忆'",
      { timeout: 30_000 });
    assert.deepEqual(fs.readdirSync(library.dataFolder).filter((name) => name.startsWith(MEMORY_FILE_NAME)), []);
  });

  it('saves the frame when the window manager moves the window', LIMIT, async () => {
    const library = fullLibrary();
    fs.writeFileSync(path.join(library.dataFolder, 'window-state.json'),
      '{"x":100,"y":100,"width":640,"height":400,"updatedAt":1}');
    const app = await launchOn(library);
    const id = await waitUntil(async () => {
      const frame = await app.windowFrame();
      return frame.x === 100 && frame.y === 100 && await app.viewableWindow();
    }, { what: 'the window at its stored place' });
    await desktop.xdotool('windowmove', '--sync', id, '300', '220');
    await waitUntil(async () => {
      const stored = JSON.parse(await app.readDataFile('window-state.json'));
      return stored.x === 300 && stored.y === 220 && stored.width === 640 && stored.height === 400;
    }, { timeout: 10_000, what: 'the moved frame stored' });
  });
});
