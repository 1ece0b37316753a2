// The real program under Xvfb: the page boots inside it, talks to the host through the bridge,
// is served from the program's own origin, and `quit_app` ends the program cleanly.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startDesktop } from './harness.mjs';

const LIMIT = { timeout: 60_000 };

describe('the page inside the desktop program', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  it('boots from the program\'s origin with every bridge service injected', LIMIT, async () => {
    const page = await app.execute(`
      const current = hostBridge.window.getCurrent();
      return {
        title: document.title,
        path: location.pathname,
        invoke: typeof hostBridge.invoke,
        listen: typeof hostBridge.event?.listen,
        windowServices: ['startDragging', 'close', 'destroy', 'onCloseRequested'].map((name) => typeof current[name]),
        shortcutServices: ['register', 'unregister', 'unregisterAll', 'isRegistered'].map((name) => typeof hostBridge.globalShortcut?.[name]),
        pageCounter: document.querySelector('#page-status').textContent,
        readerText: document.querySelector('#reader').textContent,
      };`);
    assert.equal(page.title, 'Glimmerleaf');
    assert.equal(page.path, '/index.html');
    assert.equal(page.invoke, 'function');
    assert.equal(page.listen, 'function');
    assert.deepEqual(page.windowServices, Array(4).fill('function'));
    assert.deepEqual(page.shortcutServices, Array(4).fill('function'));
    assert.equal(page.pageCounter, '1 / 1', 'boot paginated the sample text');
    assert.match(page.readerText, /导入一本 TXT 后/);
  });

  it('answers the program\'s own commands with their JSON result', LIMIT, async () => {
    assert.deepEqual(await app.invoke('show_reader'), { ok: true, value: null });
  });

  it('answers the page\'s hostInvoke with the JSON value, or rejects it with the host\'s text', LIMIT, async () => {
    const outcome = await app.executeAsyncFunction(`
      const { hostInvoke } = await import('/host-bridge.js');
      const list = await hostInvoke('list_reader_memories');
      const refused = await hostInvoke('remove_reader_memory', { fileKey: 5 }).then(() => 'resolved', (reason) => reason);
      return { list, refused };`);
    assert.deepEqual(outcome, {
      list: [],
      refused: 'invalid args `fileKey` for command `remove_reader_memory`: invalid type: integer `5`, expected a string',
    });
  });

  it('hands an error text over whole, a NUL in it included', LIMIT, async () => {
    const service = http.createServer((request, response) => {
      request.resume();
      request.on('end', () => {
        response.writeHead(404, { 'content-type': 'text/plain' });
        response.end('ab\0cd');
      });
    });
    await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
    try {
      const refused = await app.executeAsyncFunction(`
        const { hostInvoke } = await import('/host-bridge.js');
        const request = { url: arguments[0], apiKey: '', body: '{}' };
        return hostInvoke('ai_http_post', { request }).then(() => 'resolved', (reason) => ({ type: typeof reason, reason }));`,
      `http://127.0.0.1:${service.address().port}/`);
      assert.deepEqual(refused, { type: 'string', reason: '请求失败 404 Not Found：ab\0cd' });
    } finally {
      service.closeAllConnections();
      await new Promise((resolve) => service.close(resolve));
    }
  });

  it('hands every answer over exactly as the host wrote it, members in the host\'s order', LIMIT, async () => {
    const outcome = await app.executeAsyncFunction(`
      // Members in an order of the page's own, which the host must not echo.
      const book = (n) => ({
        pageOffset: n, text: '正文 "' + n + '"\\n下一行', fileKey: 'k' + n + '.txt:10:1', pageIndex: n, bookName: '书 ' + n,
        bookmarks: [{ createdAt: 5, title: '第一章', id: 'b' + n, pageOffset: 1, pageIndex: 0 }],
      });
      for (let n = 0; n < 3; n++) await hostBridge.invoke('save_reader_memory', { memory: book(n) });
      const lists = [];
      for (let i = 0; i < 20; i++) lists.push(JSON.stringify(await hostBridge.invoke('list_reader_memories')));
      return { lists, active: JSON.stringify(await hostBridge.invoke('load_reader_memory')) };`);
    assert.equal(new Set(outcome.lists).size, 1, `20 calls, one text: ${[...new Set(outcome.lists)].join('\n')}`);
    assert.deepEqual(JSON.parse(outcome.lists[0]).map(Object.keys),
      Array(3).fill(['bookName', 'fileKey', 'pageIndex', 'updatedAt']));
    const file = await app.readDataFile('reader-memory.json');
    assert.ok(file.includes(outcome.active), `the active book as the file holds it: ${outcome.active}`);
    assert.deepEqual(Object.keys(JSON.parse(outcome.active)),
      ['bookName', 'fileKey', 'text', 'pageIndex', 'pageOffset', 'bookmarks', 'updatedAt']);
    await app.invoke('clear_reader_memories');
  });

  it('makes the data folder and the reading memory for the user alone', LIMIT, async () => {
    const saved = await app.invoke('save_reader_memory',
      { memory: { bookName: '书', fileKey: 'k.txt:1:1', text: '正文', pageIndex: 0, pageOffset: 0 } });
    assert.equal(saved.ok, true, saved.error);
    const mode = (file) => fs.statSync(file).mode & 0o777;
    assert.equal(mode(app.dataFolder), 0o700);
    assert.equal(mode(path.dirname(app.dataFolder)), 0o700, 'the data home the program made');
    assert.equal(mode(app.dataFile('reader-memory.json')), 0o600);
    await app.invoke('clear_reader_memories');
  });

  it('hands listeners the payload itself, and the function listen resolves with removes them', LIMIT, async () => {
    const outcome = await app.executeAsyncFunction(`
      const until = async (test) => { while (!test()) await new Promise((resolve) => setTimeout(resolve, 20)); };
      const emit = (event, payload) => hostBridge.invoke('plugin:event|emit', { event, payload });
      const received = [];
      const unlisten = await hostBridge.event.listen('e2e-probe', (payload) => received.push(payload));
      const kind = typeof unlisten;
      await emit('e2e-probe', { pageIndex: 3, marks: [1, 2] });
      await until(() => received.length === 1);
      await unlisten();
      // Events reach listeners in the order they were sent: once the later one is in, the
      // earlier one would have been too.
      const later = [];
      await hostBridge.event.listen('e2e-later', (payload) => later.push(payload));
      await emit('e2e-probe', 'after unlisten');
      await emit('e2e-later', true);
      await until(() => later.length === 1);
      return { kind, received, later };`);
    assert.deepEqual(outcome, { kind: 'function', received: [{ pageIndex: 3, marks: [1, 2] }], later: [true] });
  });

  it('answers the granted built-in app commands with the identity', LIMIT, async () => {
    for (const [command, expected] of [
      ['plugin:app|name', 'Glimmerleaf'],
      ['plugin:app|version', '0.1.0'],
      ['plugin:app|identifier', 'local.glimmerleaf'],
    ]) {
      assert.deepEqual(await app.invoke(command), { ok: true, value: expected }, command);
    }
  });

  it('refuses built-in commands outside the grant, leaving the window as it was', LIMIT, async () => {
    const rectBefore = await app.request('GET', '/window/rect');
    for (const [command, args] of [
      ['plugin:window|set_size', { value: { Logical: { width: 400, height: 300 } } }],
      ['plugin:window|set_position', { value: { Logical: { x: 0, y: 0 } } }],
      ['plugin:window|set_always_on_top', { value: false }],
      ['plugin:global-shortcut|register', { shortcuts: ['CommandOrControl+Alt+R'] }],
    ]) {
      assert.deepEqual(await app.invoke(command, args),
        { ok: false, errorType: 'string', error: `Command ${command} not allowed by ACL` }, command);
    }
    assert.deepEqual(await app.request('GET', '/window/rect'), rectBefore);
  });

  it('refuses the page\'s own global-shortcut service, which the grant does not allow', LIMIT, async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => hostBridge.globalShortcut.register('CommandOrControl+Alt+R', () => {}))
        .then(() => done('registered'), (reason) => done(String(reason?.message ?? reason)));`);
    assert.equal(outcome, 'Command plugin:global-shortcut|register not allowed by ACL');
  });

  it('answers a name that matches no command with "Command {} not found", as sent', LIMIT, async () => {
    for (const command of ['no_such_command', 'Quit_app', 'quit_app ', 'quitapp', 'quit_app\0', 'quit_app\0x']) {
      assert.deepEqual(await app.invoke(command),
        { ok: false, errorType: 'string', error: `Command ${command} not found` }, JSON.stringify(command));
    }
    assert.equal(app.exitCode(), null, 'near-misses of quit_app must not end the program');
  });

  it('serves each page file with its content type and the document for any other path', LIMIT, async () => {
    const responses = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const paths = ['/index.html', '/main.js', '/styles.css', '/no/such/file.txt', '/missing'];
      Promise.all(paths.map(async (path) => {
        const response = await fetch(path);
        return { path, status: response.status, type: response.headers.get('content-type'),
                 headers: [...response.headers.keys()], body: await response.text() };
      })).then(done, (error) => done(String(error)));`);
    assert.ok(Array.isArray(responses), responses);
    const [document, script, styles, ...unknown] = responses;
    assert.match(document.type, /^text\/html/);
    assert.match(script.type, /^text\/javascript/);
    assert.match(styles.type, /^text\/css/);
    assert.match(document.body, /<main[^>]*id="app"/);
    for (const response of [document, script, styles, ...unknown]) {
      assert.equal(response.status, 200, response.path);
      assert.deepEqual(response.headers, ['content-type'], `${response.path}: no security policy, no header of our own`);
    }
    for (const response of unknown) {
      assert.match(response.type, /^text\/html/, response.path);
      assert.equal(response.body, document.body, `${response.path} answers the document`);
    }
  });

  it('ends with exit status 0 on quit_app', LIMIT, async () => {
    await app.invokeAndForget('quit_app');
    assert.equal(await app.waitForExit(), 0);
  });
});
