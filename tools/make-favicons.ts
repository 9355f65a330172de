// Renders the page's PNG icons from page/public/favicon.svg with Debian's Chromium
// and packs favicon.ico (16, 32 and 48 px PNG entries). Run after editing the SVG:
//   npx tsx tools/make-favicons.ts
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';

const publicDir = fileURLToPath(new URL('../page/public', import.meta.url));
const svg = readFileSync(join(publicDir, 'favicon.svg'), 'utf8');

/** ICO container whose entries are whole PNG files (accepted by every current browser). */
export function packIco(pngs: { size: number; data: Buffer }[]): Buffer {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // 1 = icon
  header.writeUInt16LE(pngs.length, 4);
  let offset = 6 + 16 * pngs.length;
  const entries = pngs.map(({ size, data }) => {
    const entry = Buffer.alloc(16);
    entry.writeUInt8(size >= 256 ? 0 : size, 0);
    entry.writeUInt8(size >= 256 ? 0 : size, 1);
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(data.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += data.length;
    return entry;
  });
  return Buffer.concat([header, ...entries, ...pngs.map((p) => p.data)]);
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
try {
  const page = await browser.newPage();
  const render = async (size: number): Promise<Buffer> => {
    await page.setViewportSize({ width: size, height: size });
    await page.setContent(
      `<style>html,body{margin:0;background:transparent}</style>` +
        svg.replace('<svg ', `<svg style="display:block;width:${size}px;height:${size}px" `),
    );
    return page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
  };
  const icons = [];
  for (const size of [16, 32, 48]) icons.push({ size, data: await render(size) });
  writeFileSync(join(publicDir, 'favicon-16x16.png'), icons[0]!.data);
  writeFileSync(join(publicDir, 'favicon-32x32.png'), icons[1]!.data);
  writeFileSync(join(publicDir, 'favicon.ico'), packIco(icons));
  writeFileSync(join(publicDir, 'logo-marca.png'), await render(128));
} finally {
  await browser.close();
}
