// The till's own window under WebDriver, for the window suite: each test gets
// fresh folders, and scripts/window-webdriver started with them (and with the
// back-end simulator the test names), so every till it opens is that test's.
// `open()` starts the till (a new process, same folders); `restart()` ends it and
// starts it again, as a cashier closing and reopening the till would.
import assert from 'node:assert/strict';
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By, Capabilities, error, type WebDriver, type WebElement, until } from 'selenium-webdriver';

export const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
/** How long a cashier would wait for an outcome before calling it broken. */
export const OUTCOME_MS = 20_000;
const DRIVER_START_MS = 10 * 60_000; // the first start may build the host
const LINE = /^VELTO_WEBDRIVER_(URL|CAPABILITIES)=(.*)$/;

export interface TillFolders {
  home: string;
  configHome: string;
  /** The application's own folder: store files and pos.db. */
  appConfigDir: string;
}

export class WindowDriver {
  url = '';
  capabilities: Record<string, unknown> = {};
  readonly folders: TillFolders;
  private child: ChildProcess | null = null;
  private readonly root: string;

  /** `env`: more for every till it starts (the fiscal printer's companion program, say). */
  constructor(
    private readonly backendUrl?: string,
    private readonly env: Record<string, string> = {},
  ) {
    this.root = mkdtempSync(join(tmpdir(), 'velto-window-'));
    this.folders = { home: join(this.root, 'home'), configHome: join(this.root, 'config'), appConfigDir: join(this.root, 'config', 'com.quorvane.pos') };
    mkdirSync(join(this.folders.home, 'Downloads'), { recursive: true });
    mkdirSync(this.folders.appConfigDir, { recursive: true });
  }

  async start(): Promise<void> {
    const env: NodeJS.ProcessEnv = { ...process.env, ...this.env, HOME: this.folders.home, XDG_CONFIG_HOME: this.folders.configHome };
    delete env.VELTO_BACKEND_URL;
    if (this.backendUrl) env.VELTO_BACKEND_URL = this.backendUrl;
    // Its own process group, so that stop() can end the driver, the display and any till left behind.
    const child = spawn(join(REPO_ROOT, 'scripts/window-webdriver'), [], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    this.child = child;
    let log = '';
    child.stderr?.on('data', (chunk: Buffer) => void (log = (log + chunk.toString()).slice(-20_000)));
    await new Promise<void>((done, failed) => {
      let out = '';
      const timer = setTimeout(() => failed(new Error(`window-webdriver printed no URL in time:\n${log}`)), DRIVER_START_MS);
      child.once('exit', (code) => failed(new Error(`window-webdriver ended (code ${code}):\n${log}`)));
      child.stdout?.on('data', (chunk: Buffer) => {
        out += chunk.toString();
        for (const line of out.split('\n')) {
          const m = LINE.exec(line);
          if (m?.[1] === 'URL') this.url = m[2] ?? '';
          if (m?.[1] === 'CAPABILITIES') this.capabilities = JSON.parse(m[2] ?? '{}') as Record<string, unknown>;
        }
        if (this.url && Object.keys(this.capabilities).length > 0) {
          clearTimeout(timer);
          done();
        }
      });
    });
  }

  /** Starts the till in a WebDriver session; `capabilities` replaces the printed ones. */
  open(capabilities: Record<string, unknown> = this.capabilities): Promise<WebDriver> {
    return new Builder().usingServer(this.url).withCapabilities(new Capabilities(capabilities)).build();
  }

  /** Writes the application's store file `name` before the till starts (a paired till, say). */
  writeStoreFile(name: string, content: Record<string, unknown>): void {
    writeFileSync(join(this.folders.appConfigDir, name), JSON.stringify(content), { mode: 0o600 });
  }

  async stop(): Promise<void> {
    const child = this.child;
    this.child = null;
    if (child?.pid && child.exitCode === null) {
      const ended = new Promise((done) => child.once('exit', done));
      process.kill(-child.pid, 'SIGTERM');
      const late = setTimeout(() => process.kill(-child.pid!, 'SIGKILL'), 10_000);
      await ended;
      clearTimeout(late);
    }
    rmSync(this.root, { recursive: true, force: true });
  }
}

/** Ends the till (the driver closes its window) and starts it again on the same folders. */
export async function restart(driver: WindowDriver, till: WebDriver): Promise<WebDriver> {
  await till.quit();
  return driver.open();
}

const headingXPath = (text: string) =>
  `//*[self::h1 or self::h2 or self::h3 or self::h4 or self::h5 or self::h6 or @role='heading'][normalize-space()=${xpathText(text)}]`;

function xpathText(text: string): string {
  return text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;
}

/**
 * The matches of `by` now. WebKit's driver may report an element gone stale while it is
 * still listing the matches (the page re-rendered mid-search): that look found nothing,
 * and a poll looks again.
 */
export async function findAll(scope: WebDriver | WebElement, by: By): Promise<WebElement[]> {
  try {
    return await scope.findElements(by);
  } catch (e) {
    if (e instanceof error.StaleElementReferenceError) return [];
    throw e;
  }
}

/** Waits until an element that `xpath` finds is shown; found again at every poll, as the page re-renders. */
async function seeShown(till: WebDriver, xpath: string, what: string): Promise<WebElement> {
  const shown = async () => {
    for (const el of await findAll(till, By.xpath(xpath)))
      if (await el.isDisplayed().catch(() => false)) return el;
    return null;
  };
  return till.wait(shown, OUTCOME_MS, `${what} not shown`) as Promise<WebElement>;
}

/** Waits until a heading with exactly `text` is shown. */
export function seeHeading(till: WebDriver, text: string): Promise<WebElement> {
  return seeShown(till, headingXPath(text), `heading "${text}"`);
}

/** Waits until one of the headings `texts` is shown and says which (a session the till kept skips sign-in, say). */
export async function seeOneOfHeadings(till: WebDriver, texts: readonly string[]): Promise<string> {
  const heading = await seeShown(till, texts.map(headingXPath).join(' | '), `one of the headings ${texts.join(', ')}`);
  return (await heading.getText()).trim();
}

/** Waits until some element shows exactly `text`. */
export function seeText(till: WebDriver, text: string): Promise<WebElement> {
  return seeShown(till, `//*[normalize-space()=${xpathText(text)}][not(*[normalize-space()=${xpathText(text)}])]`, `text "${text}"`);
}

/** Waits until some element shows a text that starts with `text` ("Procesado correctamente · Ref …", say). */
export function seeTextStartingWith(till: WebDriver, text: string): Promise<WebElement> {
  return seeShown(till, `//*[starts-with(normalize-space(), ${xpathText(text)})][not(*[starts-with(normalize-space(), ${xpathText(text)})])]`, `text "${text}…"`);
}

/** The field whose label reads `label` (the label's `for`). */
export async function field(till: WebDriver, label: string): Promise<WebElement> {
  const labelEl = await till.wait(
    until.elementLocated(By.xpath(`//label[normalize-space(translate(., '*', ''))=${xpathText(label)}]`)),
    OUTCOME_MS,
    `no field labelled "${label}"`,
  );
  const id = await labelEl.getAttribute('for');
  if (!id) throw new Error(`the label "${label}" names no field`);
  return till.findElement(By.id(id));
}

/** Clicks the enabled button whose text or accessible name is `name`. */
export async function press(till: WebDriver, name: string): Promise<void> {
  const button = await till.wait(
    until.elementLocated(By.xpath(`//button[normalize-space()=${xpathText(name)} or @aria-label=${xpathText(name)}]`)),
    OUTCOME_MS,
    `no button "${name}"`,
  );
  await till.wait(until.elementIsEnabled(button), OUTCOME_MS, `button "${name}" stays disabled`);
  // A closing menu's backdrop may cover the button for a moment: a person waits and clicks again.
  await till.wait(async () => {
    try {
      await button.click();
      return true;
    } catch (e) {
      if (e instanceof error.ElementClickInterceptedError) return false;
      throw e;
    }
  }, OUTCOME_MS, `button "${name}" stays covered`);
}

/** The page's path, as the router sees it. */
export async function pathOf(till: WebDriver): Promise<string> {
  return till.executeScript<string>('return location.pathname;');
}

/** Waits until no heading "Página no encontrada" could be confused with the page shown, then checks it is absent. */
export async function notFoundShown(till: WebDriver): Promise<boolean> {
  return (await till.findElements(By.xpath(headingXPath('Página no encontrada')))).length > 0;
}

/** Runs `steps`; on a failure keeps a screenshot of the window in test-results/window/ for the reader. */
export async function withScreenshot(name: string, till: () => WebDriver | undefined, steps: () => Promise<void>): Promise<void> {
  try {
    await steps();
  } catch (error) {
    const shown = till();
    if (shown) {
      const dir = join(REPO_ROOT, 'test-results', 'window');
      mkdirSync(dir, { recursive: true });
      const png = await shown.takeScreenshot().catch(() => '');
      if (png) writeFileSync(join(dir, `${name}.png`), Buffer.from(png, 'base64'));
    }
    throw error;
  }
}

/** Runs one SELECT in the till's pos.db through the window's own bridge, as the page does. */
export async function selectInTill(till: WebDriver, query: string): Promise<Record<string, unknown>[]> {
  const answer = await till.executeAsyncScript<{ rows?: Record<string, unknown>[]; error?: string }>(
    `const [query, done] = arguments;
     const ipc = window.__VELTO_IPC__;
     ipc.invoke('sql|load', { db: 'sqlite:pos.db' })
       .then((db) => ipc.invoke('sql|select', { db, query, values: [] }))
       .then((rows) => done({ rows }), (error) => done({ error: String(error) }));`,
    query,
  );
  if (answer.error !== undefined) throw new Error(`${query}: ${answer.error}`);
  return answer.rows ?? [];
}

/** Runs one statement that changes the till's pos.db (a row a test starts from), through the window's own bridge. */
export async function executeInTill(till: WebDriver, query: string, values: readonly unknown[] = []): Promise<void> {
  const answer = await till.executeAsyncScript<{ error?: string }>(
    `const [query, values, done] = arguments;
     const ipc = window.__VELTO_IPC__;
     ipc.invoke('sql|load', { db: 'sqlite:pos.db' })
       .then((db) => ipc.invoke('sql|execute', { db, query, values }))
       .then(() => done({}), (error) => done({ error: String(error) }));`,
    query, values,
  );
  if (answer.error !== undefined) throw new Error(`${query}: ${answer.error}`);
}

/** The dialog shown whose title (its label) reads `title`, or null; looked up in one go, as dialogs come and go. */
export async function shownDialog(till: WebDriver, title: string): Promise<WebElement | null> {
  return till.executeScript<WebElement | null>(
    `const title = arguments[0];
     for (const d of document.querySelectorAll('[role="dialog"]')) {
       const by = d.getAttribute('aria-labelledby');
       const named = d.getAttribute('aria-label') || (by && document.getElementById(by)?.textContent) || '';
       if (named.trim() === title && d.getClientRects().length > 0) return d;
     }
     return null;`, title).catch(() => null);
}

/** Waits until the dialog titled `title` is shown. */
export function seeDialog(till: WebDriver, title: string): Promise<WebElement> {
  return till.wait(() => shownDialog(till, title), OUTCOME_MS, `dialog "${title}" not shown`) as Promise<WebElement>;
}

/** Waits until no dialog titled `title` is shown. */
export async function dialogGone(till: WebDriver, title: string): Promise<void> {
  await till.wait(async () => (await shownDialog(till, title)) === null, OUTCOME_MS, `dialog "${title}" stayed`);
}

/** The button reading `name` inside `within`, found when called. */
export const buttonIn = (within: WebElement, name: string) => () => within.findElement(By.xpath(`.//button[normalize-space()=${xpathText(name)}]`));

/** Text of the element with `testId`, as the page renders it; "(absent)" without one. */
export async function textOf(till: WebDriver, testId: string): Promise<string> {
  const [el] = await till.findElements(By.css(`[data-testid="${testId}"]`));
  return el ? till.executeScript<string>('return arguments[0].innerText.trim();', el) : '(absent)';
}

/** Waits until the element with `testId` reads exactly `text`; fails saying what it reads. */
export async function reads(till: WebDriver, testId: string, text: string, waitMs = OUTCOME_MS): Promise<void> {
  await till.wait(async () => (await textOf(till, testId)) === text, waitMs)
    .catch(async () => assert.fail(`${testId} reads ${JSON.stringify(await textOf(till, testId))}, not ${JSON.stringify(text)}`));
}
