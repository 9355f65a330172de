// Ending or restarting the whole program (after an update is installed).
import { invoke } from './invoke';

export async function exit(code = 0): Promise<void> {
  await invoke('process|exit', { code });
}

export async function restart(): Promise<void> {
  await invoke('process|restart');
}
