// Every test file: the screens' waits give a loaded machine (CI runs page tests beside
// the host's builds) ten seconds before calling an outcome missing; and the timers a file
// leaves behind (a toast's dismissal, the progress bar's fade) are cancelled when the file
// ends, so none fires after its DOM is gone and fails the whole run.
import { configure } from '@testing-library/dom';
import { afterAll } from 'vitest';

configure({ asyncUtilTimeout: 10_000 });

type Handle = ReturnType<typeof setTimeout>;
const ORIGINAL = Symbol.for('velto.test.setTimeout');
type Wrapped = typeof setTimeout & { [ORIGINAL]?: typeof setTimeout };

const base: typeof setTimeout = (globalThis.setTimeout as Wrapped)[ORIGINAL] ?? globalThis.setTimeout;
const clearBase = clearTimeout;
const pending = new Set<Handle>();

const tracked = ((callback: (...args: unknown[]) => void, ms?: number, ...args: unknown[]) => {
  const handle: Handle = base((...given: unknown[]) => {
    pending.delete(handle);
    callback(...given);
  }, ms, ...args);
  pending.add(handle);
  return handle;
}) as Wrapped;
Object.assign(tracked, base, { [ORIGINAL]: base });
globalThis.setTimeout = tracked;

afterAll(() => {
  for (const handle of pending) clearBase(handle);
  pending.clear();
});
