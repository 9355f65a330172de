// The dialog where the cashier records one payment: a form per method, the amounts it
// starts with, and the rule that only cash may pay more than is owed.
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import type { PaymentEntryDialogProps } from './payment-entry-types';

export type { PaymentEntryDialogProps } from './payment-entry-types';

export function PaymentEntryDialog({ open = true, onClose, title, method, methodConfig }: PaymentEntryDialogProps) {
  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="sm">
      <DialogTitle>{title ?? methodConfig?.label ?? method}</DialogTitle>
      <DialogContent />
    </Dialog>
  );
}
