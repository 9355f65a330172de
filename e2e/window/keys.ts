// Keys as they reach the till's window through WebDriver: a person's typing (keys far
// enough apart that no scanner burst is seen), a scanner's burst, one key alone, and
// what holds the focus. Shots of the window at a given page size for the reader.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key, type WebDriver, type WebElement } from 'selenium-webdriver';
import { BUFFER_RESET_MS } from '../../page/kit/scanner/use-barcode-scanner';
import { TEST_CASHIER } from '../../simulators/backend/testing';
import { OUTCOME_MS, field, reads, seeHeading } from './till';

/** A person's keys come this far apart: slower than a scanner's burst and than a method key's gap. */
const PERSON_GAP_MS = 90;

/** Sends `keys` one after the other, `gapMs` apart, to whatever holds the focus. */
async function sendSpaced(till: WebDriver, keys: readonly string[], gapMs: number, waitFirstMs = 0): Promise<void> {
  let actions = till.actions({ async: true });
  if (waitFirstMs > 0) actions = actions.pause(waitFirstMs);
  keys.forEach((key, i) => {
    if (i > 0) actions = actions.pause(gapMs);
    actions = actions.keyDown(key).keyUp(key);
  });
  await actions.perform();
}

/** Types `text` as a person does; a special key (Key.ENTER, say) may follow as one more key. */
export function typeAsPerson(till: WebDriver, text: string, ...then: string[]): Promise<void> {
  return sendSpaced(till, [...text, ...then], PERSON_GAP_MS, PERSON_GAP_MS);
}

/** Presses keys (Key.ARROW_DOWN, '1', Key.F2…) as a person does, apart from what came before. */
export function pressKeys(till: WebDriver, ...keys: string[]): Promise<void> {
  return sendSpaced(till, keys, PERSON_GAP_MS, PERSON_GAP_MS);
}

/**
 * A keyboard-wedge scanner reads `code`: its keys and Enter as one burst of key presses on
 * whatever holds the focus, after a pause that ends any typing. Raised in the page, not sent
 * through WebDriver: this driver hands over a key only once the page has handled the one
 * before, and stamps it then, so on a busy machine no burst it sends looks like a scanner's.
 */
export async function scanAsScanner(till: WebDriver, code: string): Promise<void> {
  await till.actions({ async: true }).pause(BUFFER_RESET_MS + 30).perform();
  await till.executeScript(
    `for (const key of [...arguments[0], 'Enter']) {
       (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
     }`,
    code,
  );
}

/** Waits until `element()` (found again at every poll) holds the focus. */
export async function seeFocused(till: WebDriver, element: () => Promise<WebElement>, what: string): Promise<void> {
  const focused = async () => {
    const el = await element().catch(() => null);
    return el !== null && till.executeScript<boolean>('return document.activeElement === arguments[0];', el);
  };
  await till.wait(focused, OUTCOME_MS, `${what} does not hold the focus`);
}

/** What holds the focus, as a reader would name it (for failure messages). */
export function focusedName(till: WebDriver): Promise<string> {
  return till.executeScript<string>(
    `const el = document.activeElement;
     return el ? [el.tagName, el.getAttribute('aria-label') ?? '', (el.textContent ?? '').trim().slice(0, 40)].join(' ') : 'nothing';`,
  );
}

/**
 * The window's two sizes on the suite's 1440 × 900 display: the till's own window size
 * (1280 × 800, which it cannot be resized from) and full screen.
 */
export const WINDOW_SIZES = [
  { fullscreen: false, width: 1280, height: 800 },
  { fullscreen: true, width: 1440, height: 900 },
] as const;

/**
 * Sizes the window to one of WINDOW_SIZES, checks that the page does not scroll sideways there,
 * and saves a shot as `name`-WIDTHxHEIGHT.png under the folder `VELTO_WINDOW_SHOTS` names (no
 * shot without it). Full screen is set through the till's own bridge, as its F11 does.
 */
export async function shootPage(till: WebDriver, name: string, size: (typeof WINDOW_SIZES)[number]): Promise<void> {
  const { fullscreen, width, height } = size;
  await till.executeAsyncScript(
    `const [value, done] = arguments;
     window.__VELTO_IPC__.invoke('window|set_fullscreen', { value }).then(() => done(), () => done());`,
    fullscreen,
  );
  const inner = () => till.executeScript<[number, number]>('return [window.innerWidth, window.innerHeight];');
  if (!fullscreen) {
    // Out of full screen the window manager gives it a frame: ask for the frame's size too.
    await till.wait(async () => (await inner())[1] < 900, OUTCOME_MS, 'the window stayed full screen');
    const rect = await till.manage().window().getRect();
    const [w, h] = await inner();
    await till.manage().window().setRect({ x: 0, y: 0, width: width + (rect.width - w), height: height + (rect.height - h) });
  }
  const sized = async () => {
    const [w, h] = await inner();
    return w === width && h === height;
  };
  await till.wait(sized, OUTCOME_MS).catch(async () => {
    throw new Error(`the page never measured ${width} × ${height}: it measures ${(await inner()).join(' × ')}`);
  });
  // Two frames, so that what the new size lays out is painted before the shot.
  await till.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  // The counter is one fixed screen: nothing may push the page wider than the window.
  const pageWidth = await till.executeScript<number>('return document.documentElement.scrollWidth;');
  if (pageWidth > width) throw new Error(`at ${width} × ${height} the page is ${pageWidth} px wide and scrolls sideways`);
  const dir = process.env.VELTO_WINDOW_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}-${width}x${height}.png`), Buffer.from(await till.takeScreenshot(), 'base64'));
}

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';

/** The test cashier signs in by keyboard and the sales screen opens, synced, with the focus in the search box. */
export async function signInToSell(till: WebDriver): Promise<void> {
  await seeHeading(till, 'Inicie sesión');
  await seeFocused(till, () => field(till, 'Usuario'), '"Usuario"');
  await typeAsPerson(till, 'cajera', Key.TAB);
  await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);
  await seeHeading(till, 'Total a Pagar');
  await reads(till, 'chip-sincronizacion', 'Actualizado', 60_000);
  await seeFocused(till, () => field(till, SEARCH_BOX), 'the search box');
}
