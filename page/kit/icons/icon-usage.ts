// Finds the icon keys ("prefix:name") that page sources name, for the packer and
// the build check. Keys are literal strings with a known prefix.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

export const ICON_PREFIXES = ['solar', 'eva', 'ic', 'carbon', 'mingcute', 'custom', 'socials', 'payments'] as const;

const KEY = new RegExp(`['"\`]((?:${ICON_PREFIXES.join('|')}):[a-z0-9]+(?:-[a-z0-9]+)*)['"\`]`, 'g');

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'node_modules' || name === 'public' ? [] : sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

export function usedIconKeys(pageDir: string): string[] {
  const keys = new Set<string>();
  for (const file of sourceFiles(pageDir)) {
    for (const match of readFileSync(file, 'utf8').matchAll(KEY)) keys.add(match[1]!);
  }
  return [...keys].sort();
}
