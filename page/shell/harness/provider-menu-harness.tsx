// Test host only (never in the window's routes): the "sitef" provider menu open on its own
// over the till's pos.db and the real back-end client, with the services of the address
// (`?servicios=a,b`, else the configuration's), in installation mode with `instalacion=1`,
// for the cashier of `usuario=`.
import { useEffect, useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { ProviderMenuDialog } from '../../payments/provider-menu/provider-menu-dialog';
import { hydrateApiKeyCache } from '../../session/pairing-store';
import { DialogHarness } from './dialog-harness';

export default function ProviderMenuHarness() {
  const { search } = useLocation();
  const asked = useMemo(() => {
    const params = new URLSearchParams(search);
    const servicios = (params.get('servicios') ?? '').split(',').map((s) => s.trim()).filter(Boolean);
    return { servicios: servicios.length > 0 ? servicios : undefined, instalacion: params.get('instalacion') === '1', cajeroId: params.get('usuario') };
  }, [search]);
  const [ready, setReady] = useState(false);
  useEffect(() => {
    void hydrateApiKeyCache().finally(() => setReady(true));
  }, []);
  if (!ready) return null;
  return (
    <DialogHarness
      reopen="Abrir el menú del punto de venta"
      dialog={(open, onClose) => (
        <ProviderMenuDialog
          open={open} driver="sitef" onClose={onClose} instalacion={asked.instalacion} cajeroId={asked.cajeroId}
          {...(asked.servicios ? { servicios: asked.servicios } : {})}
        />
      )}
    />
  );
}
