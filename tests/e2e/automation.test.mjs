// Web-view automation is the program's own switch: WebKitWebDriver gets a session on the
// real window only when GLIMMERLEAF_WEBVIEW_AUTOMATION is "1", and the session names the
// program Glimmerleaf.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, AUTOMATION_VARIABLE } from './harness.mjs';

const LIMIT = { timeout: 60_000 };

describe('web-view automation', LIMIT, () => {
  let desktop;
  before(async () => { desktop = await startDesktop(); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  it('gives no session while the variable is anything but 1', LIMIT, async () => {
    for (const value of ['0', 'true']) {
      await assert.rejects(desktop.launch({ env: { [AUTOMATION_VARIABLE]: value }, waitForBoot: false }),
        /session not created/, `${AUTOMATION_VARIABLE}=${JSON.stringify(value)}`);
    }
  });

  it('drives the real window under the browser name Glimmerleaf with the variable set to 1', LIMIT, async () => {
    const app = await desktop.launch();
    assert.equal(app.capabilities.browserName, 'Glimmerleaf');
    assert.equal(await app.execute('return typeof hostBridge.invoke;'), 'function');
  });
});
