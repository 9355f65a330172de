// The payment forms that are one amount and little else: bolivar cash, the customer's
// store credit, and any other method (Zelle, a sale on credit, a method the branch made
// up with its own fields).
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { toast } from 'sonner';
import { z } from 'zod';
import { sanitizeNumberText } from '../kit/form/number-text';
import { formatBs, formatBsNumber, formatUsd } from '../model/formats';
import { bsToUsd, exactCents } from '../model/money';
import { AccountBox } from './entry-account-box';
import { euroGrainUsd, eurToUsd, typedAmount } from './entry-amounts';
import { enterAdds, type EntryContext } from './entry-context';
import type { PaymentExtra } from './payment';

export function BolivarCashForm({ ctx }: { ctx: EntryContext }) {
  const [bs, setBs] = useState(ctx.prefill.bs);
  const amount = typedAmount(bs);
  const add = () => {
    if (!ctx.rate || !(amount > 0)) return;
    if (ctx.submit(ctx.bsToEntryUsd(amount), formatBs(amount), { enteredBs: amount })) setBs('');
  };
  const error = amount > 0 ? ctx.overOwedWhileTyping(ctx.bsToEntryUsd(amount), amount) : null;
  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      <TextField label="Monto en Bs" value={bs} autoFocus onChange={(e) => setBs(sanitizeNumberText(e.target.value))}
        onKeyDown={enterAdds(add)} error={!!error} helperText={error} slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <Button variant="contained" onClick={add}>Agregar</Button>
    </Box>
  );
}

/**
 * Dollars typed against what is owed in bolivars: when they are, to the cent, the least
 * dollars that cover it, the payment is exactly the remaining dollars with those bolivars,
 * so the sale closes without a cent over or short.
 */
function exactRemainingDollars(ctx: EntryContext, usd: number): { amountUSD: number; enteredBs?: number } {
  const { bs } = ctx.remaining;
  if (!ctx.returnMode && bs != null && bs > 0 && ctx.rate && exactCents(usd) === exactCents(bsToUsd(bs, ctx.rate))) {
    return { amountUSD: ctx.remaining.usd4, enteredBs: bs };
  }
  return { amountUSD: usd };
}

export function StoreCreditForm({ ctx }: { ctx: EntryContext }) {
  const [usd, setUsd] = useState(ctx.prefill.usd);
  const amount = typedAmount(usd);
  const add = () => {
    if (!(amount > 0)) return;
    const { amountUSD, enteredBs } = exactRemainingDollars(ctx, amount);
    const extras: PaymentExtra = enteredBs != null ? { enteredBs } : {};
    if (ctx.submit(amountUSD, `${formatUsd(amount)} · saldo a favor`, extras)) setUsd('');
  };
  const typed = amount > 0 ? exactRemainingDollars(ctx, amount) : null;
  const error = typed ? ctx.overOwedWhileTyping(typed.amountUSD, typed.enteredBs) : null;
  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      <Typography variant="body2">Canje contra el saldo del cliente: disponible {formatUsd(ctx.props.storeCreditUsd ?? 0)}.</Typography>
      <TextField label="Monto $" value={usd} autoFocus onChange={(e) => setUsd(sanitizeNumberText(e.target.value))}
        onKeyDown={enterAdds(add)} error={!!error} helperText={error} slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <Button variant="contained" onClick={add}>Aplicar</Button>
    </Box>
  );
}

const CustomFieldSchema = z.object({ label: z.string().min(1), type: z.string().optional(), required: z.boolean().optional() });
type CustomField = z.infer<typeof CustomFieldSchema>;

/** The method's extra fields; an entry that is not a field is skipped. */
export function customFieldsOf(list: readonly unknown[] | undefined): CustomField[] {
  return (list ?? []).flatMap((item) => {
    const parsed = CustomFieldSchema.safeParse(item);
    return parsed.success ? [parsed.data] : [];
  });
}

const CURRENCY_WITHOUT_CONFIG: Readonly<Record<string, string>> = { ZELLE: 'USD', CREDITO: 'USD', EFECTIVO_USD: 'USD', EFECTIVO_EUR: 'EUR' };

const inputType = (type: string | undefined) => (type === 'number' ? 'number' : type === 'email' ? 'email' : 'text');

export function OtherMethodForm({ ctx }: { ctx: EntryContext }) {
  const { config, label, rate, euroRate } = ctx;
  const currency = config?.currency ?? CURRENCY_WITHOUT_CONFIG[ctx.method] ?? 'VES';
  const [amountText, setAmountText] = useState(currency === 'USD' ? ctx.prefill.usd : currency === 'EUR' ? ctx.prefill.eur : ctx.prefill.bs);
  const [reference, setReference] = useState('');
  const [last4, setLast4] = useState('');
  const fields = customFieldsOf(config?.customFields);
  const [values, setValues] = useState<Record<number, string>>({});
  const askLast4 = !!config?.requiresCardLast4 && !ctx.props.omitCardDetails;
  const amount = typedAmount(amountText);

  /** The payment's dollars, amount text and currency extras; null when it cannot be worked out. */
  const priced = (): { amountUSD: number; text: string; extras: PaymentExtra } | null => {
    if (!(amount > 0)) return null;
    if (currency === 'USD') {
      const exact = ctx.method === 'CREDITO' ? exactRemainingDollars(ctx, amount) : { amountUSD: amount };
      return { amountUSD: exact.amountUSD, text: formatUsd(amount), extras: exact.enteredBs != null ? { enteredBs: exact.enteredBs } : {} };
    }
    if (!rate) return null;
    if (currency === 'EUR') {
      if (!euroRate) return null;
      return { amountUSD: eurToUsd(amount, euroRate, rate), text: `€ ${formatBsNumber(amount)}`, extras: { granoUsd: euroGrainUsd(euroRate, rate) } };
    }
    return { amountUSD: ctx.bsToEntryUsd(amount), text: formatBs(amount), extras: { enteredBs: amount } };
  };

  const add = () => {
    const payment = priced();
    if (!payment) return;
    const ref = reference.trim();
    if (config?.requiresReference && !ref) return void toast.error(`Falta la referencia del pago con ${label}.`);
    if (askLast4 && !/^\d{4}$/.test(last4)) return void toast.error('Faltan los últimos 4 dígitos de la tarjeta.');
    const missing = fields.find((f, i) => f.required && !(values[i] ?? '').trim());
    if (missing) return void toast.error(`Falta "${missing.label}" para este método de pago.`);
    const details = [
      payment.text,
      config?.requiresReference ? `Ref: ${ref}` : null,
      askLast4 ? `Tarjeta ****${last4}` : null,
      ...fields.map((f, i) => ((values[i] ?? '').trim() ? `${f.label}: ${values[i]!.trim()}` : null)),
    ].filter((part): part is string => !!part).join(' | ');
    const extras: PaymentExtra = { ...payment.extras, ...(config?.requiresReference ? { referenceNumber: ref } : {}) };
    if (ctx.submit(payment.amountUSD, details, extras)) {
      setAmountText('');
      setReference('');
      setLast4('');
      setValues({});
    }
  };

  const typed = priced();
  const error = typed ? ctx.overOwedWhileTyping(typed.amountUSD, typed.extras.enteredBs, typed.extras.granoUsd) : null;
  const amountLabel = currency === 'USD' ? 'Monto $' : currency === 'EUR' ? 'Monto €' : 'Monto Bs';
  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      {currency === 'EUR' && !euroRate && <Alert severity="warning">Sin tasa EUR disponible — sincronice para cobrar en euros.</Alert>}
      <AccountBox method={config} label={label} accounts={ctx.props.bankAccounts} />
      <TextField label={amountLabel} value={amountText} autoFocus onChange={(e) => setAmountText(sanitizeNumberText(e.target.value))}
        onKeyDown={enterAdds(add)} error={!!error} helperText={error} slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      {config?.requiresReference && (
        <TextField label="Referencia" value={reference} onChange={(e) => setReference(e.target.value)} onKeyDown={enterAdds(add)} />
      )}
      {askLast4 && (
        <TextField label="Últimos 4 díg. tarjeta" value={last4} onChange={(e) => setLast4(e.target.value.replace(/\D/g, '').slice(0, 4))}
          onKeyDown={enterAdds(add)} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
      )}
      {fields.map((f, i) => (
        <TextField key={`${i}-${f.label}`} type={inputType(f.type)} placeholder={f.required ? `${f.label} *` : f.label}
          slotProps={{ htmlInput: { 'aria-label': f.label } }} value={values[i] ?? ''}
          onChange={(e) => setValues((v) => ({ ...v, [i]: e.target.value }))} onKeyDown={enterAdds(add)} />
      ))}
      <Button variant="contained" onClick={add}>Agregar</Button>
    </Box>
  );
}
