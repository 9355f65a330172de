// Writes offline-icons.json: the icons the page names, taken from the installed open
// collections (@iconify-json/*). Run: npx tsx page/kit/icons/pack-offline-icons.ts
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { usedIconKeys } from './icon-usage';
import type { PackedIcon } from './register-icons';

const COLLECTIONS: Record<string, string> = {
  solar: '@iconify-json/solar/icons.json',
  eva: '@iconify-json/eva/icons.json',
  ic: '@iconify-json/ic/icons.json',
  carbon: '@iconify-json/carbon/icons.json',
  mingcute: '@iconify-json/mingcute/icons.json',
};

interface CollectionJson {
  icons: Record<string, PackedIcon>;
  aliases?: Record<string, { parent: string }>;
}

const require = createRequire(import.meta.url);
const pageDir = fileURLToPath(new URL('../..', import.meta.url));
const outFile = fileURLToPath(new URL('./offline-icons.json', import.meta.url));
const current = JSON.parse(readFileSync(outFile, 'utf8')) as Record<string, PackedIcon>;

const loaded = new Map<string, CollectionJson>();
const packed: Record<string, PackedIcon> = {};
const missing: string[] = [];
for (const key of usedIconKeys(pageDir)) {
  const [prefix, name] = key.split(':') as [string, string];
  const module = COLLECTIONS[prefix];
  if (!module) {
    // The kit's own drawings are kept as written.
    if (current[key]) packed[key] = current[key];
    else missing.push(key);
    continue;
  }
  if (!loaded.has(prefix)) loaded.set(prefix, require(module) as CollectionJson);
  const collection = loaded.get(prefix)!;
  const icon = collection.icons[name] ?? collection.icons[collection.aliases?.[name]?.parent ?? ''];
  if (icon) packed[key] = { body: icon.body, ...(icon.width && { width: icon.width }), ...(icon.height && { height: icon.height }) };
  else missing.push(key);
}
writeFileSync(outFile, `${JSON.stringify(packed, null, 1)}\n`);
console.log(`[iconos] ${Object.keys(packed).length} íconos empaquetados`);
if (missing.length) {
  console.error(`[iconos] faltan en las colecciones: ${missing.join(', ')}`);
  process.exitCode = 1;
}
