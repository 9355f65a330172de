// Host paths: the user's Downloads folder and joining path parts the host's way.
import { z } from 'zod';
import { invokeAs } from './invoke';

export const downloadDir = (): Promise<string> =>
  invokeAs(z.string(), 'path|resolve_directory', { directory: 'Download' });

export const join = (...paths: string[]): Promise<string> => invokeAs(z.string(), 'path|join', { paths });
