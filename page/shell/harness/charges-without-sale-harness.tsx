// Test host only (never in the window's routes): «Cobros con tarjeta sin respaldo» open on
// its own over the till's pos.db, with toasts, so end-to-end tests can resolve charges
// without a signed-in counter.
import { ChargesWithoutSaleDialog } from '../../payments/charges-without-sale-dialog';
import { DialogHarness } from './dialog-harness';

export default function ChargesWithoutSaleHarness() {
  return <DialogHarness reopen="Abrir cobros sin respaldo" dialog={(open, onClose) => <ChargesWithoutSaleDialog open={open} onClose={onClose} />} />;
}
