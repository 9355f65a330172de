// The host's updater: is there a newer signed build, and download-and-install it.
// Endpoint, key and signature check are the host's build settings: nothing the
// page passes reaches them.
import { z } from 'zod';
import { listen } from './events';
import { invoke, invokeAs } from './invoke';

const UpdateSchema = z
  .object({ version: z.string(), currentVersion: z.string(), date: z.string(), body: z.string() })
  .nullable();
export type AvailableUpdate = NonNullable<z.infer<typeof UpdateSchema>>;

const ProgressSchema = z.discriminatedUnion('event', [
  z.object({ event: z.literal('Started'), data: z.object({ contentLength: z.number().nullable() }) }),
  z.object({ event: z.literal('Progress'), data: z.object({ chunkLength: z.number() }) }),
  z.object({ event: z.literal('Finished') }),
]);
export type DownloadProgress = z.infer<typeof ProgressSchema>;

/** The newer build the update server offers, or null when there is none. */
export const checkForUpdate = (): Promise<AvailableUpdate | null> => invokeAs(UpdateSchema, 'updater|check');

/** Downloads the offer of the last check, has its signature verified and installs it for the next start. */
export async function downloadAndInstall(onProgress?: (progress: DownloadProgress) => void): Promise<void> {
  const unlisten = onProgress
    ? listen('updater://download-progress', (payload) => {
        const parsed = ProgressSchema.safeParse(payload);
        if (parsed.success) onProgress(parsed.data);
      })
    : null;
  try {
    await invoke('updater|download_and_install', { progress: Boolean(onProgress) });
  } finally {
    unlisten?.();
  }
}
