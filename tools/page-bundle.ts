// tools/page-bundle.ts: page modules bundled as one script that a test or a
// benchmark hands to a page in Chromium. Never part of the page build.
import { build } from 'esbuild';

/**
 * Bundles `entry` (module source importing page code, relative to `resolveDir`) for the browser.
 * `production` takes the libraries' shipped builds (React without its development checks), as
 * the page build does: what a benchmark that draws screens must time.
 */
export async function bundleForPage(entry: string, resolveDir: string, options: { production?: boolean } = {}): Promise<string> {
  const result = await build({
    stdin: { contents: entry, resolveDir, loader: 'ts' },
    // Playwright runs the first synchronous part of an evaluation outside the page's
    // CSP, so zod's one-time probe for eval would wrongly find it allowed and fail
    // later under script-src 'self'. Set before any schema is built.
    banner: { js: 'globalThis.__zod_globalConfig = { jitless: true };' },
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: 'chrome120',
    write: false,
    logLevel: 'silent',
    ...(options.production ? { define: { 'process.env.NODE_ENV': '"production"' } } : {}),
  });
  return result.outputFiles[0]?.text ?? '';
}
