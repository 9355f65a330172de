// Where the provider menu opens from: the sales screen's footer (at the counter), the top
// bar's installation dialog and the device set-up (installation mode). The driver is the
// configured provider: any of its services at the counter, the pin pad when installing.
import { useCallback, useState, type ReactNode } from 'react';
import { paymentProviderKey, pinpadProviderKey, usePaymentServices } from '../../providers/payment-services';
import { Dormant } from '../../sales/dormant';
import { ProviderMenuDialog } from './provider-menu-dialog';

export interface ProviderMenuOpener {
  /** The provider's key, null while the till has none: then there is nothing to open. */
  driver: string | null;
  open: () => void;
  dialog: ReactNode;
}

export function useProviderMenu({ instalacion = false, cajeroId = null, onClose }: {
  instalacion?: boolean; cajeroId?: string | null; onClose?: () => void;
} = {}): ProviderMenuOpener {
  const config = usePaymentServices().data;
  const [open, setOpen] = useState(false);
  const driver = config ? (instalacion ? pinpadProviderKey(config) : paymentProviderKey(config)) : null;
  const openMenu = useCallback(() => setOpen(true), []);
  const close = () => {
    setOpen(false);
    onClose?.();
  };
  return {
    driver,
    open: openMenu,
    dialog: driver ? (
      <Dormant open={open}>
        <ProviderMenuDialog open={open} driver={driver} onClose={close} instalacion={instalacion} cajeroId={cajeroId} />
      </Dormant>
    ) : null,
  };
}
