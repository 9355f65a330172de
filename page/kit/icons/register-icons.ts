// Registers the icon set packed with the page, so every icon draws with no
// network. Carbon icons use a 32 x 32 box, all others 24 x 24.
import { addCollection, type IconifyJSON } from '@iconify/react/offline';
import packed from './offline-icons.json';

export interface PackedIcon {
  body: string;
  width?: number;
  height?: number;
}

/** "prefix:name" → SVG body. Written by pack-offline-icons.ts from the open collections. */
export const offlineIconSet: Readonly<Record<string, PackedIcon>> = packed as Record<string, PackedIcon>;

/** Groups a "prefix:name" set into one collection per prefix. */
export function toCollections(set: Readonly<Record<string, PackedIcon>>): IconifyJSON[] {
  const byPrefix = new Map<string, IconifyJSON>();
  for (const [key, icon] of Object.entries(set)) {
    const colon = key.indexOf(':');
    if (colon <= 0) continue;
    const prefix = key.slice(0, colon);
    const size = prefix === 'carbon' ? 32 : 24;
    let collection = byPrefix.get(prefix);
    if (!collection) {
      collection = { prefix, icons: {}, width: size, height: size };
      byPrefix.set(prefix, collection);
    }
    collection.icons[key.slice(colon + 1)] = icon;
  }
  return [...byPrefix.values()];
}

let registered = false;

/** Once per page life. */
export function registerOfflineIcons(): void {
  if (registered) return;
  registered = true;
  for (const collection of toCollections(offlineIconSet)) addCollection(collection);
}
