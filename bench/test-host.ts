// The test host as the benchmarks start it: one process on a folder of its own, its
// URL read from the one line it prints, stopped by TERM (KILL after 5 s).
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';

export async function startHost(
  binary: string,
  cwd: string,
  home: string,
  configHome: string,
  extraEnv: Record<string, string> = {},
): Promise<{ child: ChildProcess; url: string }> {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_CONFIG_HOME: configHome, ...extraEnv };
  delete env.XDG_DOWNLOAD_DIR;
  const child = spawn(binary, [], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr?.setEncoding('utf8').on('data', (chunk: string) => { stderr = (stderr + chunk).slice(-4000); });
  const url = await new Promise<string>((done, fail) => {
    let pending = '';
    const timer = setTimeout(() => fail(new Error(`the test host printed no URL in 30 s\n${stderr}`)), 30_000);
    child.stdout?.setEncoding('utf8').on('data', (chunk: string) => {
      pending += chunk;
      const match = /VELTO_TEST_HOST_URL=(\S+)/.exec(pending);
      if (match?.[1]) { clearTimeout(timer); done(match[1]); }
    });
    child.once('exit', (code) => { clearTimeout(timer); fail(new Error(`the test host exited (${code})\n${stderr}`)); });
  });
  return { child, url };
}

export async function stopHost(host: ChildProcess | null): Promise<void> {
  if (!host || host.exitCode !== null) return;
  const exited = new Promise<void>((done) => host.once('exit', () => done()));
  host.kill('SIGTERM');
  const killer = setTimeout(() => host.kill('SIGKILL'), 5_000);
  await exited;
  clearTimeout(killer);
}

export interface BenchFolders {
  root: string;
  home: string;
  configHome: string;
  /** Where the host keeps pos.db. */
  appDir: string;
}

/** A throw-away HOME and configuration folder, the way the host expects them. */
export function benchFolders(prefix: string): BenchFolders {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const home = join(root, 'home');
  const configHome = join(root, 'config');
  const appDir = join(configHome, 'com.quorvane.pos');
  mkdirSync(join(home, 'Downloads'), { recursive: true });
  mkdirSync(appDir, { recursive: true });
  return { root, home, configHome, appDir };
}

/** Debian's Chromium, headless, as the end-to-end tests run it. */
export function launchChromium(): ReturnType<typeof chromium.launch> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

export interface PageInTestHost {
  /** Extra environment for the host. */
  env?: Record<string, string>;
  /** Called with the folders before the host starts (to seed pos.db, say). */
  prepare?: (folders: BenchFolders) => void;
}

/**
 * The page of a fresh test host in Chromium with `bundle` evaluated in it, handed to
 * `use`; host, browser and folders are gone afterwards, whatever `use` did.
 */
export async function withBundleInTestHost<T>(
  binary: string,
  cwd: string,
  prefix: string,
  bundle: string,
  use: (page: Page) => Promise<T>,
  options: PageInTestHost = {},
): Promise<T> {
  const folders = benchFolders(prefix);
  let host: ChildProcess | null = null;
  let browser: Browser | null = null;
  try {
    options.prepare?.(folders);
    const started = await startHost(binary, cwd, folders.home, folders.configHome, options.env);
    host = started.child;
    browser = await launchChromium();
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(started.url);
    await page.waitForLoadState('networkidle');
    await page.evaluate(bundle);
    return await use(page);
  } finally {
    await browser?.close();
    await stopHost(host);
    rmSync(folders.root, { recursive: true, force: true });
  }
}
