// Test host only (never in the window's routes): «Cierre de lote del punto de venta» open on
// its own over the till's pos.db, with toasts, so end-to-end tests can read and close a
// batch through the card agent without a signed-in counter.
import { CardTerminalAdminDialog } from '../../payments/card-batch-dialog';
import { DialogHarness } from './dialog-harness';

export default function CardBatchHarness() {
  return <DialogHarness reopen="Abrir cierre de lote" dialog={(open, onClose) => <CardTerminalAdminDialog open={open} onClose={onClose} />} />;
}
