// Build check: every icon key the page's sources name is in the packed offline set.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { usedIconKeys } from './icon-usage';
import { offlineIconSet, toCollections } from './register-icons';

const pageDir = fileURLToPath(new URL('../..', import.meta.url));

function collectionsInstalled(): boolean {
  try {
    createRequire(import.meta.url).resolve('@iconify-json/solar/icons.json');
    return true;
  } catch {
    return false;
  }
}

test.skipIf(!collectionsInstalled())(
  'every icon key in page sources is packed (needs @iconify-json/{solar,eva,ic,carbon,mingcute}; then run pack-offline-icons.ts)',
  () => {
    const missing = usedIconKeys(pageDir).filter((key) => !offlineIconSet[key]);
    expect(missing).toEqual([]);
  },
);

test('collections are grouped by prefix with their box sizes', () => {
  const collections = toCollections({
    'carbon:chevron-right': { body: '<path d="M22 16L12 26l-1.4-1.4 8.6-8.6-8.6-8.6L12 6z"/>' },
    'eva:search-fill': { body: '<circle cx="11" cy="11" r="6"/>' },
    'eva:checkmark-fill': { body: '<path d="M5 12l5 5 9-9"/>' },
  });
  expect(collections.map(({ prefix, width, height }) => ({ prefix, width, height }))).toEqual([
    { prefix: 'carbon', width: 32, height: 32 },
    { prefix: 'eva', width: 24, height: 24 },
  ]);
  expect(Object.keys(collections[1]!.icons)).toEqual(['search-fill', 'checkmark-fill']);
});
