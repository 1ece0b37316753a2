// A setting chosen in one run is still there in the next: the page's record in local storage
// lives in the web view's persistent profile under the program's data folder, and the origin
// it belongs to is the same on every start.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startDesktop, joinPath, APP_IDENTIFIER } from './harness.mjs';
import { SETTINGS_NOT_SAVED_HINT } from '../../src/state.js';

const LIMIT = { timeout: 90_000 };
const STORAGE_KEY = 'glimmerleaf-state-v1';
const WARM_YELLOW = '#ffe8b5';

describe('the settings record across a restart', LIMIT, () => {
  let desktop;
  before(async () => { desktop = await startDesktop(); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const storedSettings = async (app) => {
    const record = await app.execute('return localStorage.getItem(arguments[0]);', STORAGE_KEY);
    return record === null ? null : JSON.parse(record).settings;
  };
  const presetState = (app) => app.execute(`return {
    active: [...document.querySelectorAll('[data-color].active')].map((preset) => preset.dataset.color),
    picker: document.querySelector('#setting-text-color').value,
  };`);

  // Data homes by what their path holds: the default one, and one with a byte that is not UTF-8.
  const dataHomes = [
    ['a plain data folder', () => undefined],
    ['a data folder whose path is not UTF-8', () => Buffer.concat([Buffer.from(`${desktop.root}/data-`), Buffer.from([0xff])])],
  ];
  for (const [name, dataHome] of dataHomes) {
    it(`keeps a colour picked before quit_app and applies it at the next start, in ${name}`, LIMIT, async () => {
      const first = await desktop.launch({ dataHome: dataHome() });
      const origin = await first.execute('return location.origin;');
      await first.click('#toggle-settings');
      // what is kept is the point here, not the aim: a driver's click on the small swatch once
      // took its neighbour under load
      await first.execute('document.querySelector(arguments[0]).click();', `[data-color="${WARM_YELLOW}"]`);
      assert.equal((await storedSettings(first))?.textColor, WARM_YELLOW, 'the click was saved at once');

      await first.invokeAndForget('quit_app');
      assert.equal(await first.waitForExit(), 0);
      assert.ok(fs.existsSync(joinPath(first.dataFolder, 'webview')), 'the profile lives in the per-user data folder');

      const second = await desktop.restart(first);
      assert.equal(await second.execute('return location.origin;'), origin);
      assert.equal((await storedSettings(second))?.textColor, WARM_YELLOW);
      assert.deepEqual(await presetState(second), { active: [WARM_YELLOW], picker: WARM_YELLOW });
    });
  }

  it('says in the hint line that the settings are not kept where the data folder cannot be made', LIMIT, async () => {
    const dataHome = fs.mkdtempSync(`${desktop.root}/blocked-`);
    fs.writeFileSync(`${dataHome}/${APP_IDENTIFIER}`, 'a file where the folder should be');
    const app = await desktop.launch({ dataHome });
    assert.equal(await app.text('#hint'), SETTINGS_NOT_SAVED_HINT);
    await app.click('#toggle-settings');
    await app.click(`[data-color="${WARM_YELLOW}"]`);
    assert.equal(await app.text('#hint'), SETTINGS_NOT_SAVED_HINT);
  });

  it('starts with the defaults on a fresh data folder', LIMIT, async () => {
    const fresh = await desktop.launch();
    assert.deepEqual((await presetState(fresh)).active, ['#d6ffef']);
  });
});
