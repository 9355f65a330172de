// Where the customer pays a method's money: the pharmacy's receiving account, or the
// warning that the method has none and where the branch's administrator assigns it.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import type { BankAccount, PaymentMethod } from './payment-method';

export function noAccountWarning(label: string): string {
  return `${label} no tiene la cuenta donde recibe: no hay a dónde decirle al cliente que pague, y tesorería no lo asienta. `
    + 'Se asigna en el administrativo: Organización → Sucursales → la sucursal, pestaña «Cobros», «Pago Móvil y Transferencia: dónde reciben».';
}

export interface AccountBoxProps {
  method: Pick<PaymentMethod, 'label' | 'bankAccountId'> | null;
  label: string;
  accounts?: readonly BankAccount[];
  /** Show the warning when the method has no account (the mobile-payment and transfer forms). */
  warnWithoutAccount?: boolean;
}

export function AccountBox({ method, label, accounts, warnWithoutAccount = false }: AccountBoxProps) {
  if (!method?.bankAccountId) return warnWithoutAccount ? <Alert severity="warning">{noAccountWarning(label)}</Alert> : null;
  const account = accounts?.find((a) => a.id === method.bankAccountId);
  if (!account) return null;
  const lines = [account.bank, account.accountNumber, account.holderName, account.holderDoc, account.phone].filter(Boolean);
  return (
    <Box role="group" aria-label="Transferir a" sx={{ p: 1.5, borderRadius: 1, border: 1, borderColor: 'divider' }}>
      <Typography variant="overline" color="text.secondary">Transferir a</Typography>
      {lines.map((line) => <Typography key={line} variant="body2">{line}</Typography>)}
    </Box>
  );
}
