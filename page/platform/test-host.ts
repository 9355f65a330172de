// The page's test-host seams, all in one place: whether the page runs on the test host
// (no window bridge injected), the test host's token, its back-end and card-agent overrides (the
// agent's address, and a shorter limit for its operations on the test host alone), and the
// hooks a test may call. In the shipping window every one of them is inert (the back-end
// override also serves the window of a test build while WebDriver drives it).
/** What the end-to-end tests drive before the screen that owns it exists. */
export interface TestHooks {
  setSaleInProgress: (flag: boolean) => void;
}

declare global {
  interface Window {
    /** Hooks the end-to-end tests call; present on the test host only. */
    __veltoPruebas?: TestHooks;
  }
}

/** True when the page talks to the test host over HTTP (no window bridge injected). */
export function runsOnTestHost(): boolean {
  return typeof window !== 'undefined' && !window.__VELTO_IPC__;
}

/** The session key that keeps the test host's token across in-page navigation and reloads. */
export const TOKEN_STORAGE_KEY = 'velto.puente.token';

/**
 * The test host's token: taken from `?token=` when the page is opened with it
 * and kept for the tab, so later routes (which drop the query) still carry it.
 */
export function hostToken(): string | null {
  const fromUrl = new URLSearchParams(window.location.search).get('token');
  if (fromUrl) {
    try {
      window.sessionStorage.setItem(TOKEN_STORAGE_KEY, fromUrl);
    } catch {
      // Storage refused (private mode, quota): the URL still holds the token.
    }
    return fromUrl;
  }
  try {
    return window.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** The session key that keeps a test's back-end override across reloads. */
export const BACKEND_STORAGE_KEY = 'velto.backend';

/**
 * True while a WebDriver session drives the page: the window of a test build
 * started by its driver (the release never accepts one), or a browser under test.
 */
export function drivenByWebDriver(): boolean {
  return typeof navigator !== 'undefined' && navigator.webdriver === true;
}

/**
 * Tests only: the back end named by `?backend=` at first load (an
 * http://127.0.0.1:PORT or http://localhost:PORT origin), kept for the tab like
 * the token. Taken on the test host, and in the window only while a WebDriver
 * session drives it; otherwise the back end is the build setting.
 */
export function testBackendOverride(): string | null {
  return testLoopbackOverride('backend', BACKEND_STORAGE_KEY);
}

/** The session key that keeps a test's card-agent override across reloads. */
export const CARD_AGENT_STORAGE_KEY = 'velto.agente';

/**
 * Tests only: the card-agent simulator named by `?agente=`, taken and kept as
 * `?backend=` is. The test host allows the same origin (VELTO_CARD_AGENT_URL).
 */
export function testCardAgentOverride(): string | null {
  return testLoopbackOverride('agente', CARD_AGENT_STORAGE_KEY);
}

/** The session key that keeps a test's shorter card-agent limit across reloads. */
export const CARD_AGENT_WAIT_STORAGE_KEY = 'velto.agente.espera';

/**
 * Tests only, on the test host only (never in the window): `?agente_espera=MS`, a
 * shorter limit for the card agent's operations, so that an answer later than the
 * limit is tested in seconds on the same road. A whole number of milliseconds; kept for the tab.
 */
export function testCardAgentWaitMs(): number | null {
  if (typeof window === 'undefined' || !runsOnTestHost()) return null;
  return keptTestParameter('agente_espera', CARD_AGENT_WAIT_STORAGE_KEY, waitMs, 'no es un número entero de milisegundos');
}

function waitMs(text: string): number | null {
  return /^\d{1,7}$/.test(text.trim()) && Number(text) > 0 ? Number(text) : null;
}

function testLoopbackOverride(parameter: string, storageKey: string): string | null {
  if (typeof window === 'undefined' || (window.__VELTO_IPC__ && !drivenByWebDriver())) return null;
  return keptTestParameter(parameter, storageKey, loopbackOrigin, 'no es un origen http de 127.0.0.1 o localhost');
}

/**
 * A test's parameter: taken from the address when it names one (and kept for the tab,
 * as later routes drop the query), else the one kept. `read` checks it; null: ignored.
 */
function keptTestParameter<T>(parameter: string, storageKey: string, read: (text: string) => T | null, refusal: string): T | null {
  const fromUrl = new URLSearchParams(window.location.search).get(parameter);
  if (fromUrl) {
    const value = read(fromUrl);
    if (value === null) {
      console.warn('[puente]', `parámetro ${parameter} ignorado: ${refusal}`);
      return null;
    }
    try {
      window.sessionStorage.setItem(storageKey, String(value));
    } catch {
      // Storage refused: the URL still holds it for this load.
    }
    return value;
  }
  try {
    return read(window.sessionStorage.getItem(storageKey) ?? '');
  } catch {
    return null;
  }
}

function loopbackOrigin(text: string): string | null {
  const match = /^http:\/\/(127\.0\.0\.1|localhost):(\d{1,5})\/?$/.exec(text.trim());
  if (!match || Number(match[2]) < 1 || Number(match[2]) > 65535) return null;
  return `http://${match[1]}:${match[2]}`;
}

/**
 * The test host's token and the card-agent overrides ride on the first address only:
 * keep them before any redirect drops them (the back-end override is read at load).
 */
export function keepTestHostToken(): void {
  if (runsOnTestHost()) hostToken();
  testCardAgentOverride();
  testCardAgentWaitMs();
}

/** Offers a hook to the end-to-end tests, on the test host only. */
export function exposeToTests(hooks: TestHooks): void {
  if (!runsOnTestHost()) return;
  window.__veltoPruebas = { ...window.__veltoPruebas, ...hooks };
}
