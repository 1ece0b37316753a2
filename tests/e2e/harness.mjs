// The desktop end-to-end harness: a private X server with a window manager (and, when asked,
// an XEmbed tray), WebKitWebDriver, and the real program started by the driver with its own
// temporary data folder. Every process is started in its own process group and torn down by
// `stop()`, by the exit of the test process, or by SIGINT/SIGTERM, whichever comes first.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const PROGRAM = path.join(REPO_ROOT, 'build', 'glimmerleaf');
// The test helpers of tests/e2e/tools, as the build leaves them.
export const TEST_TOOLS = path.join(REPO_ROOT, 'build', 'tests', 'e2e', 'tools');
export const APP_IDENTIFIER = 'local.glimmerleaf';
export const AUTOMATION_VARIABLE = 'GLIMMERLEAF_WEBVIEW_AUTOMATION';
// The host event announcing that the main window was shown (payload true) or hidden (false).
export const VISIBILITY_EVENT = 'reader-window-visibility';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const REQUEST_TIMEOUT_MS = 30_000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------- processes

const liveGroups = new Set();
const liveFolders = new Set();

function killGroup(pid, signal) {
  try { process.kill(-pid, signal); } catch { /* already gone */ }
}

// Last resort when a test dies without reaching its `after` hook.
function abandonAll() {
  for (const pid of liveGroups) killGroup(pid, 'SIGKILL');
  for (const folder of liveFolders) fs.rmSync(folder, { recursive: true, force: true });
}
process.on('exit', abandonAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => { abandonAll(); process.exit(128 + os.constants.signals[signal]); });
}

/** A child process in a process group of its own, so stopping it also stops whatever it started. */
class GroupProcess {
  constructor(command, args, { env, stdio = ['ignore', 'ignore', 'ignore'] }) {
    this.child = spawn(command, args, { env, stdio, detached: true });
    liveGroups.add(this.child.pid);
    this.exited = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => { liveGroups.delete(this.child.pid); resolve({ code, signal }); });
      this.child.on('error', (error) => { liveGroups.delete(this.child.pid); resolve({ code: null, signal: null, error }); });
    });
  }

  get running() { return this.child.exitCode === null && this.child.signalCode === null; }

  async stop(graceMs = 2000) {
    if (!this.running) { killGroup(this.child.pid, 'SIGKILL'); return this.exited; }
    killGroup(this.child.pid, 'SIGTERM');
    const done = await Promise.race([this.exited, sleep(graceMs).then(() => null)]);
    killGroup(this.child.pid, 'SIGKILL');
    return done ?? this.exited;
  }
}

export function run(command, args, { env = process.env, timeout = 10_000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env, timeout, encoding: 'utf8' }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${command} ${args.join(' ')} failed: ${error.message}\n${stderr}`));
      else resolve(stdout.trim());
    });
  });
}

/** Polls `probe` until it returns something truthy; fails with `what` after `timeout` ms. */
export async function waitUntil(probe, { timeout = 10_000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) { lastError = error; }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(interval);
  }
}

/**
 * A fresh data folder under `parent` whose reading memory holds one book, the active one, at
 * its first page: the program opens it at start, as it reopens a reader's last book.
 */
export function dataHomeRemembering(parent, { bookName, text }) {
  const dataHome = fs.mkdtempSync(path.join(parent, 'data-'));
  const folder = path.join(dataHome, APP_IDENTIFIER);
  fs.mkdirSync(folder, { mode: 0o700 });
  const fileKey = `${bookName}.txt:${text.length}:1`;
  const library = {
    activeFileKey: fileKey,
    books: [{ bookName, fileKey, text, pageIndex: 0, pageOffset: 0, bookmarks: [], updatedAt: 1 }],
  };
  fs.writeFileSync(path.join(folder, 'reader-memory.json'), JSON.stringify(library), { mode: 0o600 });
  return dataHome;
}

// ---------------------------------------------------------------- /proc

function processStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return { comm: text.slice(text.indexOf('(') + 1, close), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

let ticksPerSecond = null;

/** The CPU time a process has used so far (utime + stime), in milliseconds; NaN once it is gone. */
export async function cpuTimeMs(pid) {
  ticksPerSecond ??= Number(await run('getconf', ['CLK_TCK']));
  return (processStat(pid)?.ticks ?? NaN) * 1000 / ticksPerSecond;
}

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function firstLine(stream, timeout, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeout);
    readline.createInterface({ input: stream }).once('line', (line) => { clearTimeout(timer); resolve(line.trim()); });
  });
}

const shellQuote = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;
// A shell word for a value that may be a path given as bytes (a Buffer), which need not be UTF-8.
const shellWord = (value) => (Buffer.isBuffer(value)
  ? `"$(printf '${[...value].map((byte) => `\\${byte.toString(8).padStart(3, '0')}`).join('')}')"`
  : shellQuote(value));
// A path joined with a name, keeping a path given as bytes in bytes.
export const joinPath = (base, name) => (Buffer.isBuffer(base) ? Buffer.concat([base, Buffer.from(`/${name}`)]) : path.join(base, name));

// ---------------------------------------------------------------- WebDriver protocol

export class WebDriverError extends Error {
  constructor(status, value, what) {
    super(`${what}: HTTP ${status} ${value?.error ?? ''}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

async function webDriverRequest(baseUrl, method, urlPath, body, timeout = REQUEST_TIMEOUT_MS) {
  const response = await fetch(`${baseUrl}${urlPath}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeout),
  });
  const text = await response.text();
  const value = text ? JSON.parse(text).value : null;
  if (!response.ok) throw new WebDriverError(response.status, value, `${method} ${urlPath}`);
  return value;
}

// ---------------------------------------------------------------- the desktop

/**
 * Starts Xvfb on a free display, openbox, a private session bus, optionally trayer (a 32-pixel
 * panel at the top right, which `trayReservesSpace` takes out of the work area), and
 * WebKitWebDriver on a free port. Call `stop()` in an `after` hook.
 */
export async function startDesktop({ tray = false, screen = '1280x800', trayReservesSpace = false } = {}) {
  const desktop = new Desktop();
  try {
    await desktop.start({ tray, screen, trayReservesSpace });
  } catch (error) {
    await desktop.stop();
    throw error;
  }
  return desktop;
}

export class Desktop {
  constructor() {
    this.processes = [];
    this.apps = new Set();
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmerleaf-e2e-'));
    liveFolders.add(this.root);
    this.launches = 0;
  }

  track(proc) { this.processes.push(proc); return proc; }

  async start({ tray, screen, trayReservesSpace }) {
    const xvfb = this.track(new GroupProcess('Xvfb',
      ['-displayfd', '1', '-screen', '0', `${screen}x24`, '-nolisten', 'tcp', '-noreset'],
      { env: process.env, stdio: ['ignore', 'pipe', 'ignore'] }));
    this.display = `:${await firstLine(xvfb.child.stdout, 10_000, 'Xvfb to pick a display')}`;

    const bus = this.track(new GroupProcess('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
      { env: process.env, stdio: ['ignore', 'pipe', 'ignore'] }));
    const busAddress = await firstLine(bus.child.stdout, 10_000, 'the session bus');

    this.env = {
      ...withoutDesktopVariables(process.env),
      DISPLAY: this.display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      NO_AT_BRIDGE: '1',
      XDG_CACHE_HOME: path.join(this.root, 'cache'),
      XDG_CONFIG_HOME: path.join(this.root, 'config'),
      // the program's requests in the tests go to services on this machine, never through a
      // proxy the machine may be set up with
      NO_PROXY: '127.0.0.1',
      no_proxy: '127.0.0.1',
    };

    // openbox names itself on the root window before it manages windows, and a window
    // mapped in between stays unmapped and unmanaged; it runs its startup command only once
    // it manages the screen
    const ready = path.join(this.root, 'openbox-ready');
    this.track(new GroupProcess('openbox', ['--sm-disable', '--startup', `touch ${shellQuote(ready)}`], { env: this.env }));
    await waitUntil(() => fs.existsSync(ready), { what: 'openbox to manage the screen' });

    if (tray) {
      this.track(new GroupProcess('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel',
        '--width', '120', '--height', '32', '--transparent', 'false', '--tint', '0xffffff',
        ...(trayReservesSpace ? ['--SetDockType', 'true', '--SetPartialStrut', 'true'] : [])],
      { env: this.env }));
      this.trayPanel = await waitUntil(() => this.visibleWindow(['--class', 'trayer']), { what: 'the trayer panel' });
    }

    await this.startDriver();
  }

  async startDriver() {
    for (let attempt = 0; ; attempt++) {
      const port = await freePort();
      const log = fs.openSync(path.join(this.root, 'webdriver.log'), 'a');
      const driver = new GroupProcess('WebKitWebDriver', [`--port=${port}`, '--host=local'],
        { env: { ...this.env, [AUTOMATION_VARIABLE]: '1' }, stdio: ['ignore', log, log] });
      fs.closeSync(log);
      this.driverUrl = `http://127.0.0.1:${port}`;
      const outcome = await waitUntil(async () => {
        if (!driver.running) return 'exited';
        const status = await webDriverRequest(this.driverUrl, 'GET', '/status', undefined, 2000);
        return status.ready !== undefined && 'ready';
      }, { timeout: 10_000, what: 'WebKitWebDriver' }).catch((error) => error);
      if (outcome === 'ready') {
        this.track(driver);
        return;
      }
      await driver.stop();
      // An early exit is most likely the port taken between probing and binding it.
      if (outcome !== 'exited' || attempt >= 2) {
        throw outcome instanceof Error ? outcome : new Error('WebKitWebDriver exited at start');
      }
    }
  }

  /** Runs an X client (xdotool, xprop, xwininfo) against this display. */
  x(command, ...args) { return run(command, args, { env: this.env }); }

  xdotool(...args) { return this.x('xdotool', ...args); }

  async visibleWindow(searchArgs) {
    const ids = await this.xdotool('search', '--onlyvisible', ...searchArgs).catch(() => '');
    return ids.split('\n').filter(Boolean)[0] ?? null;
  }

  /**
   * Starts the program through the driver and opens a W3C session on its main view.
   * `dataHome` reuses the XDG_DATA_HOME of an earlier run (a restart); by default each launch
   * gets a fresh one. `env` adds variables for the program only.
   */
  async launch({ dataHome, binary = PROGRAM, browserName = 'Glimmerleaf', env = {}, waitForBoot = true } = {}) {
    const app = this.newApp({ dataHome, binary, env, automation: true });
    try {
      const created = await webDriverRequest(this.driverUrl, 'POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName,
            'webkitgtk:browserOptions': { binary: app.launcher, args: [] },
          },
        },
      }, 60_000);
      app.sessionId = created.sessionId;
      app.capabilities = created.capabilities;
      await app.request('POST', '/timeouts', { script: 20_000, implicit: 0 });
      if (waitForBoot) await app.waitForBoot();
    } catch (error) {
      await app.stop();
      throw new Error(`${error.message}\nprogram stderr:\n${app.stderr()}`);
    }
    return app;
  }

  /**
   * Starts the program as a reader does, not through the driver: its web view is not under
   * automation, so it shows its own dialogs (the file chooser), and the test drives it by X
   * input alone (no session: `execute`, `invoke` and the like do not work). Resolves once its
   * main window is mapped. `dataHome` may be a Buffer, for a path that is not UTF-8.
   */
  async launchUndriven({ dataHome, binary = PROGRAM, env = {} } = {}) {
    const app = this.newApp({ dataHome, binary, env, automation: false });
    this.track(new GroupProcess(app.launcher, [], { env: this.env }));
    await app.waitForMapped(true);
    return app;
  }

  newApp({ dataHome, binary, env, automation }) {
    if (this.apps.size > 0) throw new Error('one program at a time: stop the running one first');
    const runDir = path.join(this.root, `run-${++this.launches}`);
    fs.mkdirSync(runDir);
    const app = new App(this, { runDir, binary, dataHome: dataHome ?? path.join(runDir, 'data'), driven: automation });
    app.writeLauncher(automation ? { [AUTOMATION_VARIABLE]: '1', ...env } : env);
    this.apps.add(app);
    return app;
  }

  /** Stops `app` (if it still runs) and starts the program again on the same data folder. */
  async restart(app, options = {}) {
    await app.stop();
    const again = { ...options, binary: app.binary, dataHome: app.dataHome };
    return app.driven ? this.launch(again) : this.launchUndriven(again);
  }

  // ---------------------------------------------------------------- tray

  /** The geometry of the first icon embedded in trayer (an XEmbed plug: a named client window). */
  trayIcon({ timeout = 10_000 } = {}) {
    if (!this.trayPanel) throw new Error('this desktop was started without a tray');
    return waitUntil(async () => {
      const tree = await this.x('xwininfo', '-id', this.trayPanel, '-tree');
      return tree.split('\n').map(parseTreeLine).find((w) => w && /\("[^"]+" "[^"]+"\)/.test(w.line) && w.w >= 8 && w.h >= 8);
    }, { timeout, what: 'the tray icon inside trayer' });
  }

  /**
   * Opens the tray menu with `button` (1 left, 3 right) and clicks its item at `position`
   * (0-based) out of `itemCount`. Rows are evenly spaced inside the menu's 4-pixel padding.
   */
  async chooseTrayItem(position, { itemCount = 3, button = 1 } = {}) {
    const menu = await this.openTrayMenu({ button });
    const pad = 4;
    const rowHeight = (menu.h - 2 * pad) / itemCount;
    const y = Math.round(menu.y + pad + (position + 0.5) * rowHeight);
    await this.xdotool('mousemove', String(menu.x + Math.round(menu.w / 2)), String(y));
    await sleep(150);
    await this.xdotool('click', '1');
    await waitUntil(async () => !(await this.isViewable(menu.id)), { timeout: 5000, what: 'the tray menu to close' });
  }

  async openTrayMenu({ button = 1 } = {}) {
    const icon = await this.trayIcon();
    const before = new Set(await this.viewableTopLevels());
    await this.xdotool('mousemove', String(icon.x + (icon.w >> 1)), String(icon.y + (icon.h >> 1)));
    await sleep(100);
    await this.xdotool('click', String(button));
    const id = await waitUntil(async () => (await this.viewableTopLevels()).find((w) => !before.has(w)),
      { timeout: 5000, what: 'the tray menu to open' });
    return { id, ...(await this.geometry(id)) };
  }

  async viewableTopLevels() {
    const tree = await this.x('xwininfo', '-root', '-children');
    const ids = tree.split('\n').map((l) => /^\s+(0x[0-9a-f]+)/.exec(l)?.[1]).filter(Boolean);
    const viewable = [];
    for (const id of ids) if (await this.isViewable(id)) viewable.push(id);
    return viewable;
  }

  async isViewable(id) {
    const info = await this.x('xwininfo', '-id', String(id)).catch(() => '');
    return /Map State: IsViewable/.test(info);
  }

  /** Presses and releases each combination in turn through XTEST, as `xdotool key` spells them. */
  pressKeys(...combinations) { return this.xdotool('key', ...combinations); }

  /** Which lock keys are on: { caps, num, scroll } as booleans. */
  async keyboardLocks() {
    const line = await this.x(path.join(TEST_TOOLS, 'keyboard_locks'));
    const on = (name) => new RegExp(`${name} 1`).test(line);
    return { caps: on('caps'), num: on('num'), scroll: on('scroll') };
  }

  /**
   * Starts another X client that holds a passive grab of `keysym` with `modifiers`
   * ('control', 'alt', 'shift', 'super') on the root window; resolves once it holds it,
   * with the process (stop it with `stop()`; the desktop's teardown stops it too).
   */
  async holdKeyGrab(keysym, ...modifiers) {
    const holder = this.track(new GroupProcess(path.join(TEST_TOOLS, 'hold_key_grab'), [keysym, ...modifiers],
      { env: this.env, stdio: ['ignore', 'pipe', 'ignore'] }));
    const line = await firstLine(holder.child.stdout, 5000, 'the other client to grab its key');
    if (line !== 'grabbed') throw new Error(`the other client could not grab ${keysym}: ${line}`);
    return holder;
  }

  /**
   * Drags with the left button from `start` by (dx, dy) in ten steps and lets go once the
   * window `id` has followed, answering its frame. A busy page asks for the move late, and
   * the window manager moves a window only on pointer motion, so the pointer wiggles at the
   * end until then.
   */
  async dragWindow(id, start, { dx, dy }, { timeout = 10_000 } = {}) {
    const before = await this.geometry(id);
    const to = (x, y) => this.xdotool('mousemove', String(Math.round(x)), String(Math.round(y)));
    await to(start.x, start.y);
    await this.xdotool('mousedown', '1');
    try {
      for (let step = 1; step <= 10; step++) {
        await to(start.x + (dx * step) / 10, start.y + (dy * step) / 10);
        await sleep(20);
      }
      return await waitUntil(async () => {
        const now = await this.geometry(id);
        if (now.x === before.x + dx && now.y === before.y + dy) return now;
        await to(start.x + dx + 1, start.y + dy);
        await to(start.x + dx, start.y + dy);
        return false;
      }, { timeout, what: 'the window to follow the drag' });
    } finally {
      await this.xdotool('mouseup', '1');
    }
  }

  async geometry(id) {
    const info = await this.x('xwininfo', '-id', String(id));
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
    return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), w: field('Width'), h: field('Height') };
  }

  // ---------------------------------------------------------------- teardown

  /** Stops every program still running on this desktop (for an `afterEach` hook). */
  async stopPrograms() {
    for (const app of [...this.apps]) await app.stop().catch(() => {});
  }

  async stop() {
    await this.stopPrograms();
    for (const proc of this.processes.reverse()) await proc.stop();
    this.processes = [];
    fs.rmSync(this.root, { recursive: true, force: true });
    liveFolders.delete(this.root);
  }
}

function parseTreeLine(line) {
  const m = /^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(line);
  return m && { id: m[1], w: +m[2], h: +m[3], x: +m[4], y: +m[5], line };
}

function withoutDesktopVariables(env) {
  const copy = { ...env };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_DATA_HOME', AUTOMATION_VARIABLE]) delete copy[name];
  return copy;
}

// ---------------------------------------------------------------- one run of the program

export class App {
  constructor(desktop, { runDir, binary, dataHome, driven }) {
    this.desktop = desktop;
    this.driven = driven;
    this.runDir = runDir;
    this.binary = binary;
    this.dataHome = dataHome;
    this.dataFolder = joinPath(dataHome, APP_IDENTIFIER);
    this.launcher = path.join(runDir, 'launch.sh');
    this.sessionId = null;
  }

  // The driver starts this script in place of the program: it gives the program its data
  // folder and keeps the start time, pid and exit status, which the driver does not report.
  writeLauncher(extraEnv) {
    const file = (name) => shellQuote(path.join(this.runDir, name));
    const exports = Object.entries({ XDG_DATA_HOME: this.dataHome, ...extraEnv })
      .map(([name, value]) => `export ${name}=${shellWord(value)}`);
    fs.writeFileSync(this.launcher, [
      '#!/bin/sh',
      ...exports,
      `date +%s%N > ${file('started-ns')}`,
      `${shellQuote(this.binary)} "$@" >> ${file('stdout')} 2>> ${file('stderr')} &`,
      'child=$!',
      `echo "$child" > ${file('pid')}`,
      'trap \'kill -TERM "$child" 2>/dev/null\' TERM INT HUP',
      'wait "$child"; status=$?',
      'while kill -0 "$child" 2>/dev/null; do wait "$child"; status=$?; done',
      `echo "$status" > ${file('exit-code.part')} && mv ${file('exit-code.part')} ${file('exit-code')}`,
      '',
    ].join('\n'), { mode: 0o755 });
  }

  readRunFile(name) {
    try { return fs.readFileSync(path.join(this.runDir, name), 'utf8'); } catch { return null; }
  }

  get pid() { return Number(this.readRunFile('pid')) || null; }

  /** When the launcher started the program, in milliseconds since the Unix epoch. */
  get startedAtMs() { return Number(BigInt(this.readRunFile('started-ns').trim()) / 1000n) / 1000; }

  stderr() { return this.readRunFile('stderr') ?? ''; }

  /** The exit status once the program has ended (128 + n after signal n), else null. */
  exitCode() {
    const text = this.readRunFile('exit-code');
    return text === null ? null : Number(text);
  }

  /** Resolves with the exit status; rejects after `timeout` ms. */
  waitForExit({ timeout = 10_000 } = {}) {
    return waitUntil(() => this.exitCode() !== null && { code: this.exitCode() }, { timeout, what: 'the program to exit' })
      .then(({ code }) => code);
  }

  // ---------------------------------------------------------------- protocol

  request(method, urlPath, body, timeout) {
    return webDriverRequest(this.desktop.driverUrl, method, `/session/${this.sessionId}${urlPath}`, body, timeout);
  }

  /** Runs `script` (a function body; `arguments` holds `args`) in the page and returns its value. */
  execute(script, ...args) { return this.request('POST', '/execute/sync', { script, args }); }

  /** Runs `script` with a completion callback as its last argument and returns what it passes. */
  executeAsync(script, ...args) { return this.request('POST', '/execute/async', { script, args }); }

  /**
   * Runs `body` as the body of an async function called with `args` and returns what it
   * resolves with, or { error } with the text of its rejection.
   */
  executeAsyncFunction(body, ...args) {
    return this.executeAsync(`
      const done = arguments[arguments.length - 1];
      (async function () { ${body} }).apply(null, Array.prototype.slice.call(arguments, 0, -1))
        .then(done, (error) => done({ error: String(error?.message ?? error) }));`, ...args);
  }

  /**
   * Calls a command through the page's host bridge. Resolves with { ok: true, value } or
   * { ok: false, error, errorType }, `error` being the rejection's text.
   */
  invoke(command, args = {}) {
    return this.executeAsync(`
      const [command, args, done] = arguments;
      hostBridge.invoke(command, args).then(
        (value) => done({ ok: true, value }),
        (reason) => done({ ok: false, errorType: typeof reason,
                           error: typeof reason === 'string' ? reason : String(reason?.message ?? reason) }));
    `, command, args);
  }

  /**
   * Sends a command without waiting for its answer, for commands that end the program: the
   * call leaves after the script has returned, and a session that dies with the program is
   * no error here (wait for the exit status instead).
   */
  async invokeAndForget(command, args = {}) {
    await this.execute(`
      const [command, args] = arguments;
      setTimeout(() => hostBridge.invoke(command, args).catch(() => {}), 0);`, command, args)
      .catch((error) => { if (!(error instanceof WebDriverError)) throw error; });
  }

  /**
   * Starts keeping what a listener of the host event `name` receives, the event's JSON
   * payload, in the page (a listener of its own beside the page's); resolves once the
   * listener is registered.
   */
  async recordEvents(name) {
    const registered = await this.executeAsync(`
      const [name, done] = arguments;
      const recorded = (window.recordedHostEvents ??= {});
      recorded[name] = [];
      hostBridge.event.listen(name, (payload) => recorded[name].push(payload))
        .then(() => done(true), (reason) => done(String(reason?.message ?? reason)));`, name);
    if (registered !== true) throw new Error(`listening to ${name} failed: ${registered}`);
  }

  /** The payloads of `name` seen since `recordEvents(name)`, in order. */
  recordedEvents(name) { return this.execute('return window.recordedHostEvents[arguments[0]];', name); }

  /** Polls a page expression until it is truthy and returns its value. */
  waitForPage(expression, { timeout = 10_000, what = expression } = {}) {
    return waitUntil(() => this.execute(`return (${expression});`), { timeout, what });
  }

  /** Waits until the page has marked the end of its boot. */
  waitForBoot({ timeout = 20_000 } = {}) {
    return this.waitForPage("document.readyState === 'complete' && performance.getEntriesByName('boot-finished').length > 0",
      { timeout, what: "the page's boot-finished mark" });
  }

  async find(css) {
    const found = await this.request('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT_KEY];
  }

  /**
   * Clicks like a user; an element not yet there or still sliding into view is retried. The
   * driver aims at where the element is when it looks, so a panel still sliding in would take
   * the click somewhere else: the click waits until no transition moves the element or a
   * panel around it.
   */
  async click(css, { timeout = 5000 } = {}) {
    await waitUntil(async () => {
      if (await this.sliding(css)) return false;
      await this.request('POST', `/element/${await this.find(css)}/click`, {});
      return true;
    }, { timeout, what: `${css} to take a click` });
  }

  sliding(css) {
    return this.execute(`
      for (let node = document.querySelector(arguments[0]); node; node = node.parentElement) {
        if (node.getAnimations().some((running) => running instanceof CSSTransition && running.playState === 'running')) return true;
      }
      return false;`, css);
  }

  async sendKeys(css, text) { await this.request('POST', `/element/${await this.find(css)}/value`, { text }); }

  async text(css) { return this.request('GET', `/element/${await this.find(css)}/text`); }

  async attribute(css, name) { return this.request('GET', `/element/${await this.find(css)}/attribute/${name}`); }

  url() { return this.request('GET', '/url'); }

  // ---------------------------------------------------------------- data folder

  dataFile(name) { return joinPath(this.dataFolder, name); }

  /** The text of a file in the program's data folder, or null when it does not exist. */
  async readDataFile(name) {
    try { return await fsp.readFile(this.dataFile(name), 'utf8'); } catch (error) {
      if (error.code === 'ENOENT') return null;
      throw error;
    }
  }

  // ---------------------------------------------------------------- X11 view of the program

  /**
   * The id of the program's viewable managed window (the main window), or null while it is
   * hidden. Managed windows are those the window manager lists; the tray icon is not one.
   */
  async viewableWindow() {
    const pid = this.pid;
    if (!pid) return null;
    const list = await this.desktop.x('xprop', '-root', '_NET_CLIENT_LIST');
    for (const id of list.match(/0x[0-9a-f]+/g) ?? []) {
      const owner = await this.desktop.xdotool('getwindowpid', id).catch(() => '');
      if (Number(owner) === pid && await this.desktop.isViewable(id)) return id;
    }
    return null;
  }

  /** The outer frame of the main window as X has it, once it is mapped: { x, y, w, h }. */
  async windowFrame() {
    const id = await waitUntil(() => this.viewableWindow(), { what: 'the main window to map' });
    return this.desktop.geometry(id);
  }

  /**
   * A screen point on an element that itself carries the drag marker, not on a control inside
   * the top bar, and away from the window's edges, where a press resizes instead.
   */
  async dragRegionPoint() {
    const inPage = await this.execute(`
      const bar = document.querySelector('#drag-region').getBoundingClientRect();
      const y = Math.round(bar.top + bar.height / 2);
      for (let x = Math.round(bar.left) + 24; x < bar.right - 24; x += 2) {
        if (document.elementFromPoint(x, y)?.hasAttribute('data-drag-region')) return { x, y };
      }
      return null;`);
    if (!inPage) throw new Error('the top bar has no bare spot to press on');
    const frame = await this.windowFrame();
    return { x: frame.x + inPage.x, y: frame.y + inPage.y };
  }

  /** Moves the pointer, through XTEST, to the centre of the element `css` on the screen. */
  async movePointerTo(css) {
    const frame = await this.windowFrame();
    const centre = await this.execute(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`, css);
    await this.desktop.xdotool('mousemove', String(frame.x + centre.x), String(frame.y + centre.y));
  }

  /** The pid of the program's web process, or null before it has started. */
  webProcess() {
    // The kernel keeps 15 bytes of a name: "WebKitWebProces".
    for (const entry of fs.readdirSync('/proc')) {
      const stat = /^\d+$/.test(entry) && processStat(entry);
      if (stat && stat.ppid === this.pid && stat.comm.startsWith('WebKitWebProces')) return Number(entry);
    }
    return null;
  }

  /** Waits until the main window is mapped (`mapped` true) or unmapped (false). */
  waitForMapped(mapped) {
    return waitUntil(async () => Boolean(await this.viewableWindow()) === mapped,
      { what: mapped ? 'the window to map' : 'the window to unmap' });
  }

  /**
   * Presses `keys` once through XTEST, then waits for the main window to be shown (`visible`
   * true) or hidden and for the page to hear that one change; needs
   * `recordEvents(VISIBILITY_EVENT)` first.
   */
  async pressAndExpectVisibility(keys, visible) {
    const before = (await this.recordedEvents(VISIBILITY_EVENT)).length;
    await this.desktop.pressKeys(keys);
    await this.waitForMapped(visible);
    const heard = await waitUntil(async () => {
      const all = await this.recordedEvents(VISIBILITY_EVENT);
      return all.length > before && all.slice(before);
    }, { what: `the page to hear the window ${visible ? 'shown' : 'hidden'}` });
    if (heard.length !== 1 || heard[0] !== visible) {
      throw new Error(`after ${keys} the page heard ${JSON.stringify(heard)}, not [${visible}]`);
    }
  }

  /**
   * Starts the program once more, straight (no driver), on this run's display and data
   * folder, and waits for it to end: { code, signal, stdout, stderr }.
   */
  startAgain({ timeout } = {}) {
    return runProgram({ env: { ...this.desktop.env }, dataHome: this.dataHome, binary: this.binary, timeout });
  }

  /** Sends `signal` to the program itself (not to its launcher). */
  signal(signal) { process.kill(this.pid, signal); }

  // ---------------------------------------------------------------- teardown

  /** Ends the session and the program: by the driver first, then by signals. */
  async stop() {
    if (this.sessionId) {
      const id = this.sessionId;
      this.sessionId = null;
      await webDriverRequest(this.desktop.driverUrl, 'DELETE', `/session/${id}`, undefined, 10_000).catch(() => {});
    }
    if (this.exitCode() === null && this.pid) {
      // without a driver nothing else asks the program to end
      await this.waitForExit({ timeout: this.driven ? 3000 : 0 }).catch(async () => {
        try { process.kill(this.pid, 'SIGTERM'); } catch { /* already gone */ }
        await this.waitForExit({ timeout: 3000 }).catch(() => {
          try { process.kill(this.pid, 'SIGKILL'); } catch { /* already gone */ }
        });
      });
    }
    this.desktop.apps.delete(this);
  }
}

/**
 * Runs the program directly (no driver) until it exits, with `env` as its whole environment
 * apart from XDG_DATA_HOME: `dataHome`, or a fresh one removed afterwards. For start-up
 * failures and for a second start beside a running copy.
 */
export async function runProgram({ env = {}, timeout = 20_000, binary = PROGRAM, dataHome: given } = {}) {
  const dataHome = given ?? fs.mkdtempSync(path.join(os.tmpdir(), 'glimmerleaf-e2e-data-'));
  if (!given) liveFolders.add(dataHome);
  const proc = new GroupProcess(binary, [], {
    env: { PATH: process.env.PATH, HOME: process.env.HOME, XDG_DATA_HOME: dataHome, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  proc.child.stdout.on('data', (chunk) => { stdout += chunk; });
  proc.child.stderr.on('data', (chunk) => { stderr += chunk; });
  const closed = new Promise((resolve) => proc.child.on('close', (code, signal) => resolve({ code, signal })));
  try {
    const result = await Promise.race([closed, sleep(timeout).then(() => null)]);
    if (!result) throw new Error(`the program did not exit within ${timeout} ms`);
    return { ...result, stdout, stderr };
  } finally {
    await proc.stop();
    if (!given) {
      fs.rmSync(dataHome, { recursive: true, force: true });
      liveFolders.delete(dataHome);
    }
  }
}
