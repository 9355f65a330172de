// What the till's window refuses: the content-security policy holds under
// automation as for a cashier (no inline script runs, no request leaves for an
// origin that is neither the page, the back end nor the card agent), and a
// release build (made without automation) refuses a WebDriver session at all.
// And what it grants, it answers: every window command of the host's one list.
import assert from 'node:assert/strict';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import type { WebDriver } from 'selenium-webdriver';
import { REPO_ROOT, WindowDriver, seeHeading, withScreenshot } from './till';

let driver: WindowDriver;
let till: WebDriver | undefined;
let foreign: Server;
let foreignHits = 0;

before(async () => {
  foreign = createServer((_req, res) => {
    foreignHits += 1;
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('{}');
  });
  await new Promise<void>((done) => foreign.listen(0, '127.0.0.1', done));
  driver = new WindowDriver();
  await driver.start();
});
after(async () => {
  await till?.quit().catch(() => {});
  await driver?.stop();
  await new Promise((done) => foreign.close(done));
});

test('an inline script and a fetch to a foreign origin are refused in the window', () => withScreenshot('content-security', () => till, async () => {
  till = await driver.open();
  await seeHeading(till, 'Emparejar este equipo');
  const port = (foreign.address() as AddressInfo).port;

  const outcome = await till.executeAsyncScript<{ inlineRan: boolean; fetch: string; violations: string[] }>(
    `const [port, done] = arguments;
     const violations = [];
     document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
     const script = document.createElement('script');
     script.textContent = 'window.__inlineRan = true;';
     document.body.appendChild(script);
     fetch('http://127.0.0.1:' + port + '/fuera')
       .then(() => 'answered', (error) => 'refused: ' + error)
       .then((fetch) => setTimeout(() => done({ inlineRan: window.__inlineRan === true, fetch, violations }), 0));`,
    port,
  );
  assert.equal(outcome.inlineRan, false, 'the inline script ran');
  assert.match(outcome.fetch, /^refused/);
  assert.ok(outcome.violations.some((v) => v.startsWith('script-src')), `no script-src violation: ${outcome.violations.join('; ')}`);
  assert.ok(outcome.violations.some((v) => v.startsWith('connect-src')), `no connect-src violation: ${outcome.violations.join('; ')}`);
  assert.equal(foreignHits, 0, 'the foreign origin was reached');
}));

test('every window command the page is granted answers in the window', () => withScreenshot('window-commands', () => till, async () => {
  till ??= await driver.open();
  await seeHeading(till, 'Emparejar este equipo');
  // The host's one list of window commands, read from where it lives.
  const header = readFileSync(join(REPO_ROOT, 'src/context/window_commands.hpp'), 'utf8');
  const list = /kWindowCommands = \{([^}]*)\}/.exec(header)?.[1] ?? '';
  const commands = [...list.matchAll(/"([a-z_]+)"/g)].map((m) => m[1] as string);
  assert.equal(commands.length, 27);

  const args: Record<string, unknown> = { set_fullscreen: { value: true }, monitor_from_point: { x: 10, y: 10 } };
  const refused = await till.executeAsyncScript<string[]>(
    `const [commands, args, done] = arguments;
     const refused = [];
     (async () => {
       for (const name of commands) {
         await window.__VELTO_IPC__.invoke('window|' + name, args[name] ?? {}).catch((e) => refused.push(name + ': ' + String(e)));
       }
       done(refused);
     })();`,
    commands,
    args,
  );
  assert.deepEqual(refused, []);
}));

test('a build without automation refuses a WebDriver session', async () => {
  await till?.quit(); // one session at a time per driver
  till = undefined;
  // The same program linked as the release is: built beside the test window.
  const options = driver.capabilities['webkitgtk:browserOptions'] as { binary: string; args: string[] };
  const release = {
    ...driver.capabilities,
    'webkitgtk:browserOptions': { ...options, binary: join(dirname(options.binary), 'velto-without-automation') },
  };
  await assert.rejects(driver.open(release), (error: Error) => error.name === 'SessionNotCreatedError' && /Failed to match capabilities/.test(error.message));
});
