// A benchmark's page code run in the real window under WebDriver: the bundle evaluated in
// the page, then one of the functions it set on globalThis awaited there.
import type { WebDriver } from 'selenium-webdriver';

/** Evaluates `bundle` in the window and awaits `globalThis[name](...args)`; its answer, or its error thrown here. */
export async function callInWindow<T>(till: WebDriver, bundle: string, name: string, args: readonly unknown[]): Promise<T> {
  await till.manage().setTimeouts({ script: 30 * 60_000 });
  await till.executeScript(bundle);
  const answer = await till.executeAsyncScript<{ ok: T } | { error: string }>(
    `const [name, args, done] = arguments;
     globalThis[name](...args).then((ok) => done({ ok }), (e) => done({ error: String(e && e.stack || e) }));`,
    name, args,
  );
  if ('error' in answer) throw new Error(`in the window: ${answer.error}`);
  return answer.ok;
}
