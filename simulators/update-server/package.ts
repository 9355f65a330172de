// An update package as the host installs it on Linux: a gzip'd tar (ustar) of a
// build's files with VERSION at its root. Made in memory, no tar program needed.
import { gzipSync } from 'node:zlib';

export interface PackageEntry {
  path: string;
  /** Absent for a folder. */
  content?: string;
  mode?: number;
}

function header(entry: PackageEntry, size: number): Buffer {
  const h = Buffer.alloc(512);
  const folder = entry.content === undefined;
  const octal = (value: number, width: number) => value.toString(8).padStart(width - 1, '0') + '\0';
  h.write(folder ? `${entry.path.replace(/\/$/, '')}/` : entry.path, 0, 100, 'utf8');
  h.write(octal(entry.mode ?? (folder ? 0o755 : 0o644), 8), 100, 'latin1');
  h.write(octal(0, 8), 108, 'latin1');
  h.write(octal(0, 8), 116, 'latin1');
  h.write(octal(size, 12), 124, 'latin1');
  h.write(octal(Math.floor(Date.UTC(2025, 0, 1) / 1000), 12), 136, 'latin1');
  h.write('        ', 148, 'latin1'); // checksum counted as spaces
  h.write(folder ? '5' : '0', 156, 'latin1');
  h.write('ustar\0', 257, 'latin1');
  h.write('00', 263, 'latin1');
  let sum = 0;
  for (const byte of h) sum += byte;
  h.write(sum.toString(8).padStart(6, '0') + '\0 ', 148, 'latin1');
  return h;
}

export function makeTarGz(entries: PackageEntry[]): Buffer {
  const blocks: Buffer[] = [];
  for (const entry of entries) {
    const body = Buffer.from(entry.content ?? '', 'utf8');
    blocks.push(header(entry, body.length), body, Buffer.alloc((512 - (body.length % 512)) % 512));
  }
  blocks.push(Buffer.alloc(1024)); // two zero blocks end the archive
  return gzipSync(Buffer.concat(blocks));
}

/**
 * A stand-in build of `version`: its VERSION file and, at the root under the
 * host executable's name `velto`, a program that says which build it is.
 */
export function makeBuildPackage(version: string): Buffer {
  return makeTarGz([
    { path: 'VERSION', content: `${version}\n` },
    { path: 'velto', content: `#!/bin/sh\necho "VELTO ${version}"\n`, mode: 0o755 },
  ]);
}
