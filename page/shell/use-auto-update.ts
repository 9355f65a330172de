// The update check of each page load: asks the host's updater for a newer build,
// has it downloaded and installed, then offers the restart in a toast that stays.
// A failure never reaches the cashier: it is logged with "[auto-update]" and the
// till goes on with the build it runs.
import { useEffect } from 'react';
import { toast } from 'sonner';
import { restart } from '../platform/process';
import { hostBridgePresent } from '../platform/invoke';
import { checkForUpdate, downloadAndInstall } from '../platform/updater';

// Once per page load, not per mount: the root mounts twice under strict mode, and
// only leaving the page (not an unmount) stops a check under way.
let started = false;
let leaving = false;

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function checkAndInstall(): Promise<void> {
  const update = await checkForUpdate();
  if (!update || leaving) return;
  await downloadAndInstall();
  if (leaving) return;
  toast.success(`Actualización ${update.version} lista`, {
    description: 'Reinicie el POS para aplicar los cambios.',
    duration: Number.POSITIVE_INFINITY,
    action: {
      label: 'Reiniciar ahora',
      onClick: () => {
        restart().catch((error: unknown) => console.error('[auto-update]', 'no se pudo reiniciar:', describe(error)));
      },
    },
  });
}

export function useAutoUpdate(): void {
  useEffect(() => {
    if (started || !hostBridgePresent()) return;
    started = true;
    window.addEventListener('pagehide', () => {
      leaving = true;
    }, { once: true });
    checkAndInstall().catch((error: unknown) => console.error('[auto-update]', describe(error)));
  }, []);
}
