// The tray icon under an XEmbed tray: its menu ("显示窗口", "隐藏到后台", "退出") opens on either
// mouse button and hides, shows and quits the program; the page hears of each visibility change.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil, APP_IDENTIFIER, VISIBILITY_EVENT } from './harness.mjs';

const LIMIT = { timeout: 60_000 };
const SHOW = 0;
const HIDE = 1;
const QUIT = 2;

describe('the tray menu', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop({ tray: true });
    app = await desktop.launch();
    await app.recordEvents(VISIBILITY_EVENT);
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const bossPressed = (expected) => waitUntil(async () => (await app.attribute('#boss-key', 'aria-pressed')) === expected,
    { what: `the page to record the window as ${expected === 'true' ? 'hidden' : 'shown'} (#boss-key aria-pressed "${expected}")` });
  const payloadsReach = (expected) => waitUntil(async () => {
    const seen = await app.recordedEvents(VISIBILITY_EVENT);
    return JSON.stringify(seen) === JSON.stringify(expected) && seen;
  }, { what: `visibility events ${JSON.stringify(expected)}` });

  it('"隐藏到后台" from a left click hides the window', LIMIT, async () => {
    await desktop.chooseTrayItem(HIDE, { button: 1 });
    await payloadsReach([false]);
    await app.waitForMapped(false);
    await bossPressed('true');
  });

  it('"显示窗口" from a right click shows it again', LIMIT, async () => {
    await desktop.chooseTrayItem(SHOW, { button: 3 });
    await payloadsReach([false, true]);
    await app.waitForMapped(true);
    await bossPressed('false');
  });

  it('"退出" ends the program with exit status 0', LIMIT, async () => {
    await desktop.chooseTrayItem(QUIT);
    assert.equal(await app.waitForExit(), 0);
  });

  it('printed no critical on the standard error stream from its start with the tray to its exit', LIMIT, async () => {
    assert.equal(app.exitCode(), 0, 'the run is over');
    assert.doesNotMatch(app.stderr(), /CRITICAL/);
  });

  it('writes its tray picture only into a folder no one else can write to', LIMIT, async () => {
    const runtime = fs.mkdtempSync(path.join(desktop.root, 'runtime-'));
    const shared = path.join(runtime, APP_IDENTIFIER);
    fs.mkdirSync(shared);
    fs.chmodSync(shared, 0o777);
    await desktop.stopPrograms();
    // The launch succeeds only if start-up built the tray from a picture written elsewhere.
    const again = await desktop.launch({ env: { XDG_RUNTIME_DIR: runtime } });
    assert.deepEqual(fs.readdirSync(shared), []);
    await again.stop();
  });
});
