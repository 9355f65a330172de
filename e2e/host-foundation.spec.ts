// The host foundation through the test host: serving the packed page, the
// bridge's refusals (names, arguments, permission set, paths, token), the store
// surviving a restart, and the page in Chromium calling the host.
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { join } from 'node:path';
import { DIST_DIR, expect, test } from './fixtures/test-host';

/** A GET whose path goes on the wire exactly as written: no client resolves "..". */
function rawGet(origin: string, rawPath: string): Promise<{ status: number; body: Buffer }> {
  const { hostname, port } = new URL(origin);
  return new Promise((done, fail) => {
    const req = http.request({ host: hostname, port, path: rawPath, method: 'GET' }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (c: Buffer) => chunks.push(c));
      res.on('end', () => done({ status: res.statusCode ?? 0, body: Buffer.concat(chunks) }));
      res.on('error', fail);
    });
    req.on('error', fail);
    req.end();
  });
}

const indexHtml = () => readFileSync(join(DIST_DIR, 'index.html'));

test.describe('page files', () => {
  test('"/" and "/dashboard" answer index.html', async ({ testHost, request }) => {
    for (const route of ['/', '/dashboard']) {
      const response = await request.get(`${testHost.origin}${route}`);
      expect(response.status(), route).toBe(200);
      expect(response.headers()['content-type'], route).toContain('text/html');
      expect(await response.body(), route).toEqual(indexHtml());
    }
  });

  test('a built script answers byte for byte as JavaScript', async ({ testHost, request }) => {
    const script = readdirSync(join(DIST_DIR, 'assets')).find((name) => name.endsWith('.js'));
    expect(script, 'a script under dist/assets').toBeDefined();
    const response = await request.get(`${testHost.origin}/assets/${script}`);
    expect(response.status()).toBe(200);
    expect(response.headers()['content-type']).toMatch(/^(text|application)\/javascript\b/);
    expect(await response.body()).toEqual(readFileSync(join(DIST_DIR, 'assets', script ?? '')));
  });

  test('a path climbing out of the page never answers a file from disk', async ({ testHost }) => {
    const passwd = readFileSync('/etc/passwd', 'utf8').split('\n')[0] ?? 'root:';
    for (const rawPath of [
      '/..%2f..%2fetc%2fpasswd',
      '/../../etc/passwd',
      '/%2e%2e/%2e%2e/etc/passwd',
      '/assets/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd',
    ]) {
      const { status, body } = await rawGet(testHost.origin, rawPath);
      expect(body.toString('latin1'), rawPath).not.toContain(passwd);
      // Either nothing, or the page's fallback: never another file.
      if (status === 200) expect(body, rawPath).toEqual(indexHtml());
      else expect(status, rawPath).toBeGreaterThanOrEqual(400);
    }
  });
});

test.describe('bridge refusals', () => {
  test('names are matched exactly, case included', async ({ testHost, request }) => {
    for (const cmd of ['hka_statuz', 'HKA_STATUS', 'hka_status ']) {
      expect(await testHost.ipc(request, cmd, { port: '/dev/null' }), cmd).toEqual({
        error: `Command ${cmd} not found`,
      });
    }
  });

  test('hka_status without port is refused naming the key and the command', async ({ testHost, request }) => {
    const answer = await testHost.ipc(request, 'hka_status', {});
    expect(answer.ok).toBeUndefined();
    expect(answer.error).toContain('port');
    expect(answer.error).toContain('hka_status');
  });

  test('raw_print with a value that is not a byte is refused naming data, and prints nothing', async ({
    testHost,
    request,
  }) => {
    let connections = 0;
    const printer = net.createServer((socket) => {
      connections += 1;
      socket.destroy();
    });
    await new Promise<void>((done) => printer.listen(0, '127.0.0.1', done));
    const { port } = printer.address() as net.AddressInfo;
    try {
      for (const data of [[0, 256], [-1], [1.5], ['7']]) {
        const answer = await testHost.ipc(request, 'raw_print', { mode: 'network', target: `127.0.0.1:${port}`, data });
        expect(answer.ok, JSON.stringify(data)).toBeUndefined();
        expect(answer.error, JSON.stringify(data)).toContain('data');
      }
      expect(connections).toBe(0);
    } finally {
      printer.close();
    }
  });

  test('reading files is outside the page permission set', async ({ testHost, request }) => {
    expect(await testHost.ipc(request, 'fs|read_text_file', { path: '$DOWNLOAD/x.txt' })).toEqual({
      error: 'Command fs|read_text_file not allowed by ACL',
    });
  });

  test('an /ipc call without the right token is refused and runs nothing', async ({ testHost, request }) => {
    const target = join(testHost.folders.downloadDir, 'sin-token.bin');
    const body = { cmd: 'fs|write_file', args: { path: '$DOWNLOAD/sin-token.bin', data: [1, 2, 3] } };
    const headerSets: Record<string, string>[] = [{}, { 'X-Velto-Token': 'otro' }, { 'X-Velto-Token': '' }];
    for (const headers of headerSets) {
      const response = await request.post(`${testHost.origin}/ipc`, { headers, data: body });
      const text = await response.text();
      const answer = (() => {
        try {
          return JSON.parse(text) as { ok?: unknown };
        } catch {
          return {};
        }
      })();
      expect('ok' in answer, JSON.stringify(headers)).toBe(false);
    }
    expect(existsSync(target)).toBe(false);
  });
});

test.describe('files under Downloads', () => {
  test('fs|write_file writes the exact bytes under $DOWNLOAD', async ({ testHost, request }) => {
    const bytes = [0, 1, 10, 13, 127, 128, 200, 255];
    expect(await testHost.ipc(request, 'fs|write_file', { path: '$DOWNLOAD/cotizacion.bin', data: bytes })).toEqual({
      ok: null,
    });
    expect([...readFileSync(join(testHost.folders.downloadDir, 'cotizacion.bin'))]).toEqual(bytes);

    const absolute = join(testHost.folders.downloadDir, 'vale.bin');
    const base64 = Buffer.from(bytes).toString('base64');
    expect(await testHost.ipc(request, 'fs|write_file', { path: absolute, dataBase64: base64 })).toEqual({ ok: null });
    expect([...readFileSync(absolute)]).toEqual(bytes);
  });

  test('writing in the configuration folder or above Downloads is refused and writes nothing', async ({
    testHost,
    request,
  }) => {
    const { appConfigDir, home } = testHost.folders;
    // The folder exists, as on a till in use: only the permission check can stop the write.
    mkdirSync(appConfigDir, { recursive: true });

    for (const [path, onDisk] of [
      [join(appConfigDir, 'x'), join(appConfigDir, 'x')],
      ['$DOWNLOAD/../x', join(home, 'x')],
      [`${testHost.folders.downloadDir}/../x`, join(home, 'x')],
    ] as const) {
      const answer = await testHost.ipc(request, 'fs|write_file', { path, data: [65] });
      expect(answer.ok, path).toBeUndefined();
      expect(answer.error, path).toMatch(/^Ruta no permitida: /);
      expect(existsSync(onDisk), onDisk).toBe(false);
    }
  });
});

test('a saved store value survives a restart of the host', async ({ testHost, request }) => {
  const path = '.pairing.dat';
  const value = { terminalCode: 'CAJA-01', pairedAt: '2025-01-02T03:04:05Z', serie: 'ñ€' };
  for (const [cmd, args] of [
    ['store|load', { path }],
    ['store|set', { path, key: 'pairing', value }],
    ['store|save', { path }],
  ] as const) {
    expect(await testHost.ipc(request, cmd, args), cmd).toEqual({ ok: null });
  }
  const file = join(testHost.folders.appConfigDir, path);
  expect(statSync(file).mode & 0o077, 'readable by its user only').toBe(0);

  await testHost.restart();

  expect(await testHost.ipc(request, 'store|load', { path })).toEqual({ ok: null });
  expect(await testHost.ipc(request, 'store|get', { path, key: 'pairing' })).toEqual({
    ok: { exists: true, value },
  });
});

test('the page in Chromium calls the host and shows it is connected', async ({ testHost, page }) => {
  const problems: string[] = [];
  const localDbOpened: string[] = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
    if (message.text().startsWith('[local-db] OK · tablas:')) localDbOpened.push(message.text());
  });
  // The host's version, asked over the bridge with the token the tab kept.
  const hostVersion = () =>
    page.evaluate(async () => {
      const token = sessionStorage.getItem('velto.puente.token') ?? '';
      const response = await fetch('/ipc', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Velto-Token': token },
        body: JSON.stringify({ cmd: 'app|version', args: {} }),
      });
      return response.json();
    });

  await page.goto(testHost.url);
  // The start-up read the pairing and opened pos.db through the bridge; unpaired, it offers pairing.
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  await expect.poll(() => localDbOpened.length).toBe(1);
  expect(localDbOpened[0]).toContain('terminal_local_counter');
  expect(await hostVersion()).toEqual({ ok: '1.0.8' });

  // A route without ?token= still reaches the host: the tab kept the token.
  await page.goto(`${testHost.origin}/dashboard`);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  await expect.poll(() => localDbOpened.length).toBe(2);
  expect(await hostVersion()).toEqual({ ok: '1.0.8' });
  expect(problems).toEqual([]);
});
