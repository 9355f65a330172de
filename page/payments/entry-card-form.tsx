// The debit and credit card forms: which card terminal was used, the warnings about a
// branch whose terminals are not set up, and either the charge through the till's pin
// pad or the voucher the cashier types from a terminal the till does not drive.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { toast } from 'sonner';
import { sanitizeNumberText } from '../kit/form/number-text';
import { formatBs } from '../model/formats';
import { exactCents } from '../model/money';
import { batchVoucherSummary, digitsUpTo, rememberBatch, rememberedBatch, validateBatchVoucher, type BatchVoucherField } from './batch-voucher';
import { typedAmount } from './entry-amounts';
import { enterAdds, type EntryContext } from './entry-context';
import type { PaymentExtra } from './payment';
import type { CardType, PinpadService } from './payment-entry-types';
import type { PaymentMethod } from './payment-method';

const WHERE_TERMINALS = 'Organización → Sucursales → la sucursal, pestaña «Cobros», «Puntos de venta de esta sucursal».';

export const NO_TERMINALS = `Esta sucursal no tiene puntos de venta configurados: el cobro queda registrado sin punto y sin cuenta destino. Se cargan en el administrativo: ${WHERE_TERMINALS}`;

export const terminalWithoutAccount = (label: string) =>
  `El punto «${label}» no tiene la cuenta donde abona: el cobro queda registrado, pero ese dinero no llega a ninguna cuenta de tesorería. Se asigna en el administrativo: ${WHERE_TERMINALS}`;

export const pinpadWithoutTerminal = (provider: string) =>
  `Esta caja tiene el pinpad de ${provider}, pero la sucursal no tiene un punto de venta que cobre con él: se cobra en el equipo y se anota la referencia. Se crea en el administrativo: Organización → Sucursales → la sucursal, pestaña «Cobros», «Crear el punto del pinpad».`;

export const PINPAD_NOT_ACTIVE = 'Este punto cobra con el pinpad, pero esta caja no lo tiene activado: se cobra en el equipo y se anota la referencia. Se activa en el administrativo, en este orden: primero la sucursal (Organización → Sucursales → la sucursal, pestaña «Cobros», «Proveedor de pagos»: contratar el pinpad); después esta caja (pestaña «Cajas» de la sucursal, «Servicios de pago»: activar el pinpad). La caja lo toma sola al sincronizar.';

const cardTypeOf = (method: string): CardType => (method === 'TDC' ? 'credito' : 'debito');
const methodOfCard = (type: CardType) => (type === 'credito' ? 'TDC' : 'TDD');
const cardTypeWord = (type: CardType) => (type === 'credito' ? 'crédito' : 'débito');

/** The warnings that hold for the branch's terminals, the chosen one and the till's pin pads. */
export function cardWarnings(terminals: readonly PaymentMethod[], chosen: PaymentMethod | null, pinpads: readonly PinpadService[], canCharge: boolean, returnMode: boolean): string[] {
  const out: string[] = [];
  if (terminals.length === 0) out.push(NO_TERMINALS);
  if (chosen && !chosen.bankAccountId && !returnMode) out.push(terminalWithoutAccount(chosen.label));
  if (canCharge) {
    for (const p of pinpads) if (!terminals.some((t) => t.posDriver === p.provider)) out.push(pinpadWithoutTerminal(p.name));
    if (chosen?.posDriver && !pinpads.some((p) => p.provider === chosen.posDriver)) out.push(PINPAD_NOT_ACTIVE);
  }
  return out;
}

function IntegratedCharge({ ctx, terminal, pinpad }: { ctx: EntryContext; terminal: PaymentMethod; pinpad: PinpadService }) {
  const { props } = ctx;
  const [bs, setBs] = useState(ctx.prefill.bs);
  const [busy, setBusy] = useState(false);
  const amount = typedAmount(bs);
  const owed = ctx.remaining.bs;
  const tooMuch = owed != null && exactCents(amount) > exactCents(owed);
  const partial = owed != null && amount > 0 && amount < owed - 0.01;

  const charge = async () => {
    if (!props.onChargeCard || !(amount > 0) || tooMuch) return;
    setBusy(true);
    try {
      const chosenType = cardTypeOf(ctx.method);
      const result = await props.onChargeCard({
        amountBs: amount, cardType: chosenType, terminal, terminalLabel: terminal.label,
        brand: props.terminalBrand?.(pinpad.provider), askAccount: props.terminalAsksAccount ?? true, customerDoc: ctx.customerDoc,
      });
      if (!result.approved) return;
      const type = result.cardType ?? chosenType;
      const method = methodOfCard(type);
      if (method !== ctx.method) {
        toast.info(`El cliente pagó con tarjeta de ${cardTypeWord(type)}. Se registra como ${method} para que la factura declare el medio correcto.`, { duration: 8000 });
      }
      const extras: PaymentExtra = {
        cardType: type, posTerminalCode: terminal.code, referenceNumber: result.reference, terminalChargeBs: amount, terminalChargeId: result.chargeId,
      };
      // Already charged: it goes over as it is, without the over-the-owed check.
      if (ctx.submitCharged(method, ctx.bsToEntryUsd(amount), `${formatBs(amount)} | Ref: ${result.reference || 'N/A'} | ${terminal.label}`, extras)) setBs('');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Box sx={{ display: 'grid', gap: 2 }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Typography variant="subtitle2">Cobro integrado con el pinpad</Typography>
        {props.terminalBrand?.(pinpad.provider)}
      </Box>
      <TextField label="Monto a pasar por el punto de venta" value={bs} autoFocus onChange={(e) => setBs(sanitizeNumberText(e.target.value))}
        error={tooMuch}
        helperText={partial && owed != null ? `Cobro parcial. Quedarían ${formatBs(owed - amount)} por cobrar.` : 'Viene con el saldo pendiente. Cámbielo si el cliente pasa un monto menor.'}
        slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <Button variant="contained" disabled={busy || tooMuch || !(amount > 0)} onClick={() => void charge()}>Cobrar en el punto de venta</Button>
    </Box>
  );
}

function ManualCardEntry({ ctx, terminal }: { ctx: EntryContext; terminal: PaymentMethod | null }) {
  const omit = !!ctx.props.omitCardDetails;
  const cashSessionId = ctx.props.cashSessionId;
  const [remembered] = useState(() => (terminal ? rememberedBatch(terminal.code, cashSessionId) : ''));
  const [lote, setLote] = useState(remembered);
  const [referencia, setReferencia] = useState('');
  const [ultimos4, setUltimos4] = useState('');
  const [bs, setBs] = useState(ctx.prefill.bs);
  const [failed, setFailed] = useState<{ field: BatchVoucherField; message: string } | null>(null);
  const amount = typedAmount(bs);

  const add = () => {
    if (!ctx.rate || !(amount > 0)) return;
    let voucher = null;
    if (!omit) {
      const check = validateBatchVoucher({ lote, referencia, ultimos4 });
      if (!check.ok) {
        setFailed(check);
        toast.error(check.message);
        return;
      }
      voucher = check.voucher;
    }
    setFailed(null);
    const terminalLabel = terminal?.label ?? '';
    const details = voucher
      ? batchVoucherSummary(voucher, formatBs(amount), terminalLabel)
      : [formatBs(amount), terminalLabel].filter(Boolean).join(' | ');
    const extras: PaymentExtra = {
      cardType: cardTypeOf(ctx.method), enteredBs: amount,
      ...(terminal ? { posTerminalCode: terminal.code } : {}),
      ...(voucher ? { referenceNumber: voucher.referencia, batchNumber: voucher.lote } : {}),
      ...(voucher?.ultimos4 ? { cardLast4: voucher.ultimos4 } : {}),
    };
    if (ctx.submit(ctx.bsToEntryUsd(amount), details, extras)) {
      if (terminal && voucher) rememberBatch(terminal.code, voucher.lote, cashSessionId);
      setReferencia('');
      setUltimos4('');
      setBs('');
    }
  };

  const marked = (field: BatchVoucherField) => ({ error: failed?.field === field, helperText: failed?.field === field ? failed.message : undefined });
  const error = amount > 0 ? ctx.overOwedWhileTyping(ctx.bsToEntryUsd(amount), amount) : null;
  return (
    <Box sx={{ display: 'grid', gap: 2 }}>
      {!omit && (
        <>
          <TextField label="Lote" value={lote} onChange={(e) => setLote(digitsUpTo(e.target.value, 10))} onKeyDown={enterAdds(add)}
            {...marked('lote')} helperText={marked('lote').helperText ?? (remembered && lote === remembered ? 'El del último cobro con este punto' : undefined)}
            slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
          <TextField label="Referencia" value={referencia} onChange={(e) => setReferencia(digitsUpTo(e.target.value, 12))} onKeyDown={enterAdds(add)}
            {...marked('referencia')} helperText={marked('referencia').helperText ?? 'Referencia o aprobación del voucher'}
            slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
          <TextField label="Últimos 4 de la tarjeta" value={ultimos4} onChange={(e) => setUltimos4(digitsUpTo(e.target.value, 4))} onKeyDown={enterAdds(add)}
            {...marked('ultimos4')} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
        </>
      )}
      <TextField label="Monto Bs" value={bs} autoFocus onChange={(e) => setBs(sanitizeNumberText(e.target.value))} onKeyDown={enterAdds(add)}
        error={!!error} helperText={error} slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <Button variant="contained" onClick={add}>Agregar</Button>
    </Box>
  );
}

/** The terminal offered first: the first the till can drive, else the first. */
const defaultTerminal = (terminals: readonly PaymentMethod[]) => terminals.find((t) => t.posDriver) ?? terminals[0] ?? null;

export function CardForm({ ctx }: { ctx: EntryContext }) {
  const { props } = ctx;
  const terminals = props.posTerminals ?? [];
  const pinpads = props.pinpads ?? [];
  const [code, setCode] = useState(() => defaultTerminal(terminals)?.code ?? '');
  const terminal = terminals.find((t) => t.code === code) ?? null;
  const canCharge = !!props.onChargeCard;
  const pinpad = terminal?.posDriver ? pinpads.find((p) => p.provider === terminal.posDriver) : undefined;
  const integrated = canCharge && terminal && pinpad;

  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      {terminals.length > 0 && (
        <TextField select label="Punto de venta usado" value={code} onChange={(e) => setCode(e.target.value)}>
          {terminals.map((t) => <MenuItem key={t.code} value={t.code}>{t.label}</MenuItem>)}
        </TextField>
      )}
      {cardWarnings(terminals, terminal, pinpads, canCharge, ctx.returnMode).map((w) => <Alert key={w} severity="warning">{w}</Alert>)}
      {integrated
        ? <IntegratedCharge key={code} ctx={ctx} terminal={terminal} pinpad={pinpad} />
        : <ManualCardEntry key={code} ctx={ctx} terminal={terminal} />}
    </Box>
  );
}
