// Opening links with the system's programs, and saved files (under Downloads only).
import { invoke } from './invoke';

/** Schemes mailto, tel, http and https; the host refuses any other. */
export async function openUrl(url: string): Promise<void> {
  await invoke('opener|open_url', { url });
}

export async function openPath(path: string): Promise<void> {
  await invoke('opener|open_path', { path });
}

export async function revealItemInDir(path: string): Promise<void> {
  await invoke('opener|reveal_item_in_dir', { path });
}
