// The mobile-payment and transfer forms: where the customer pays, the bank reference
// (digits only, 8 to 12) and the bolivars. The bank validation form and the refund of a
// mobile payment plug in through the host's slots and fall back to this manual form.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import { useState } from 'react';
import { toast } from 'sonner';
import { sanitizeNumberText } from '../kit/form/number-text';
import { formatBs } from '../model/formats';
import { bankCode, BANKS } from './banks';
import { AccountBox } from './entry-account-box';
import { referenceDigits, referenceProblem, typedAmount } from './entry-amounts';
import type { EntryContext } from './entry-context';
import type { BankFormSlotProps } from './payment-entry-types';

type BankMethod = 'PAGO_MOVIL' | 'TRANSFERENCIA';

function ManualBankForm({ ctx, method }: { ctx: EntryContext; method: BankMethod }) {
  const mobile = method === 'PAGO_MOVIL';
  const [reference, setReference] = useState('');
  const [phone, setPhone] = useState('');
  const [bank, setBank] = useState(BANKS[0]!);
  const [doc, setDoc] = useState(ctx.customerDoc ?? '');
  const [bs, setBs] = useState(ctx.prefill.bs);
  const amount = typedAmount(bs);

  const add = () => {
    if (!ctx.rate || !(amount > 0)) return;
    const problem = referenceProblem(reference, method);
    if (problem) return void toast.error(problem);
    const details = mobile
      ? `${formatBs(amount)} | Ref: ${reference} | Bco: ${bankCode(bank)} | Tel: ${phone.trim() || 'N/A'} | CI: ${doc.trim() || 'N/A'}`
      : `${formatBs(amount)} | Ref: ${reference}`;
    if (ctx.submit(ctx.bsToEntryUsd(amount), details, { enteredBs: amount, referenceNumber: reference })) {
      setReference('');
      setPhone('');
      setBs('');
    }
  };

  const error = amount > 0 ? ctx.overOwedWhileTyping(ctx.bsToEntryUsd(amount), amount) : null;
  const referenceField = mobile
    ? { label: 'Referencia (mín. 8 dígitos)' }
    : { label: 'Referencia', placeholder: ctx.returnMode ? 'Referencia de la transferencia que hizo la farmacia' : 'Referencia completa de la transferencia' };
  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      <TextField {...referenceField} value={reference}
        onChange={(e) => setReference(referenceDigits(e.target.value))} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
      {mobile && (
        <>
          <TextField label="Teléfono" value={phone} onChange={(e) => setPhone(e.target.value.replace(/\D/g, '').slice(0, 11))}
            slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
          <TextField select label="Banco emisor" value={bank} onChange={(e) => setBank(e.target.value)}>
            {BANKS.map((b) => <MenuItem key={b} value={b}>{b}</MenuItem>)}
          </TextField>
          <TextField label="CI Emisor" value={doc} onChange={(e) => setDoc(e.target.value)} />
        </>
      )}
      <TextField label="Monto Bs" value={bs} autoFocus onChange={(e) => setBs(sanitizeNumberText(e.target.value))}
        error={!!error} helperText={error} slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <Button variant="contained" onClick={add}>Agregar</Button>
    </Box>
  );
}

export function BankTransferForm({ ctx, method }: { ctx: EntryContext; method: BankMethod }) {
  const { props } = ctx;
  const accountBox = ctx.returnMode ? null : <AccountBox method={ctx.config} label={ctx.label} accounts={props.bankAccounts} warnWithoutAccount />;
  const manualForm = <ManualBankForm ctx={ctx} method={method} />;
  const slot: BankFormSlotProps = {
    method,
    remainingBs: ctx.remaining.bs,
    customerDoc: ctx.customerDoc,
    bsEntryToUsd: ctx.bsToEntryUsd,
    validacionesEnLaVenta: props.validacionesEnLaVenta ?? [],
    accountBox,
    manualForm,
    submit: (amountUSD, details, extras) => ctx.submit(amountUSD, details, extras),
    submitChecked: (amountUSD, details, extras) => ctx.submitCharged(method, amountUSD, details, extras),
  };
  const replaced = ctx.returnMode
    ? (method === 'PAGO_MOVIL' ? props.renderMobileRefund?.(slot) : null)
    : props.renderBankValidation?.(slot);
  if (replaced != null) return <>{replaced}</>;
  return (
    <Box sx={{ display: 'grid', gap: 2 }}>
      {accountBox}
      {manualForm}
    </Box>
  );
}
