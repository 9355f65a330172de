// Writing files in the user's Downloads folder (PDF quotes, vouchers). Paths are
// absolute or begin with "$DOWNLOAD/"; the host refuses anything outside it.
// Reading files is not granted to the page.
import { invoke } from './invoke';

export interface WriteOptions {
  append?: boolean;
}

export async function writeFile(path: string, data: Uint8Array, options: WriteOptions = {}): Promise<void> {
  await invoke('fs|write_file', { path, dataBase64: bytesToBase64(data), append: options.append ?? false });
}

export async function writeTextFile(path: string, contents: string, options: WriteOptions = {}): Promise<void> {
  await invoke('fs|write_text_file', { path, contents, append: options.append ?? false });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke('fs|mkdir', { path, recursive: options.recursive ?? false });
}

export async function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke('fs|remove', { path, recursive: options.recursive ?? false });
}

export async function rename(oldPath: string, newPath: string): Promise<void> {
  await invoke('fs|rename', { oldPath, newPath });
}

/** Base64 in slices: one String.fromCharCode over a whole PDF would overflow the argument stack. */
export function bytesToBase64(data: Uint8Array): string {
  const SLICE = 0x8000;
  let binary = '';
  for (let at = 0; at < data.length; at += SLICE) {
    binary += String.fromCharCode(...data.subarray(at, at + SLICE));
  }
  return btoa(binary);
}
