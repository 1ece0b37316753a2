// The relay takes the desktop's own proxy setting: GNOME's, read here from a GSettings key
// file, in manual mode. A request goes through the proxy it names; one to this machine's own
// addresses goes direct even where the setting does not ignore them.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startDesktop } from './harness.mjs';

const LIMIT = { timeout: 60_000 };

// Answers every request with who answered and the target it was asked for, and keeps the targets.
function startAnswering(name, address = '127.0.0.1') {
  const targets = [];
  const server = http.createServer((request, response) => {
    targets.push(request.url);
    request.resume();
    request.on('end', () => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ answeredBy: name, target: request.url }));
    });
  });
  return new Promise((resolve) => server.listen(0, address, () => resolve({
    port: server.address().port,
    targets,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

function writeGnomeProxySetting(configHome, proxyPort) {
  const folder = path.join(configHome, 'glib-2.0', 'settings');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'keyfile'), [
    '[system/proxy]',
    "mode='manual'",
    // the automation that drives the tests connects over 127.0.0.1 with GIO, which heeds this setting
    "ignore-hosts=['127.0.0.1']",
    '',
    '[system/proxy/http]',
    "host='127.0.0.1'",
    `port=${proxyPort}`,
    '',
  ].join('\n'));
}

describe('the relay under a desktop proxy setting', LIMIT, () => {
  let desktop;
  let app;
  let proxy;
  let service;
  let serviceOnIpv6;
  let serviceElsewhere;  // elsewhere in 127.0.0.0/8
  let configHome;
  before(async () => {
    [proxy, service, serviceOnIpv6, serviceElsewhere] = await Promise.all([startAnswering('proxy'),
      startAnswering('service'), startAnswering('service', '::1'), startAnswering('service', '127.0.0.2')]);
    configHome = fs.mkdtempSync(path.join(os.tmpdir(), 'relay-proxy-config-'));
    writeGnomeProxySetting(configHome, proxy.port);
    desktop = await startDesktop();
    const noVariables = Object.fromEntries(['http_proxy', 'HTTP_PROXY', 'https_proxy', 'HTTPS_PROXY',
      'all_proxy', 'ALL_PROXY', 'no_proxy', 'NO_PROXY'].map((name) => [name, '']));
    app = await desktop.launch({
      env: { ...noVariables, GSETTINGS_BACKEND: 'keyfile', XDG_CURRENT_DESKTOP: 'GNOME', XDG_CONFIG_HOME: configHome },
    });
  }, LIMIT);
  after(async () => {
    await desktop?.stop();
    await Promise.all([proxy?.stop(), service?.stop(), serviceOnIpv6?.stop(), serviceElsewhere?.stop()]);
    if (configHome) fs.rmSync(configHome, { recursive: true, force: true });
  }, LIMIT);

  const relay = (url) => app.invoke('ai_http_post', { request: { url, apiKey: '', body: '{}' } });

  it('sends a request through the proxy the setting names', LIMIT, async () => {
    const outcome = await relay('http://assistant.example/v1/chat/completions');
    assert.equal(outcome.ok, true, outcome.error);
    assert.deepEqual(JSON.parse(outcome.value), {
      answeredBy: 'proxy', target: 'http://assistant.example/v1/chat/completions',
    });
  });

  it('goes straight to this machine\'s own addresses, which the setting does not ignore', LIMIT, async () => {
    const reachedProxy = proxy.targets.length;
    for (const url of [`http://localhost:${service.port}/api/generate`,
      `http://[::1]:${serviceOnIpv6.port}/api/generate`, `http://127.0.0.2:${serviceElsewhere.port}/api/generate`]) {
      const outcome = await relay(url);
      assert.equal(outcome.ok, true, `${url}: ${outcome.error}`);
      assert.deepEqual(JSON.parse(outcome.value), { answeredBy: 'service', target: '/api/generate' }, url);
    }
    assert.deepEqual(proxy.targets.slice(reachedProxy), [], 'nothing reached the proxy');
  });
});
