// Dollar and euro cash, bill by bill: the cashier taps each bill received and may type
// its serial. In a return the same buttons hand dollar bills out of the drawer, limited by
// what it holds and by what is left to refund, with the drawer's bills identified.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { pickDrawerBills } from '../cash/bill-rows';
import { composeAmount, countOf, EUR_DENOMS, expandBillCounts, formatBillAmount, maxGivable, USD_DENOMS } from '../cash/denominations';
import { DrawerBillPicker } from '../cash/drawer-bill-picker';
import { Iconify } from '../kit/icons/iconify';
import { formatBsNumber, formatUsd } from '../model/formats';
import { eurToUsd } from './entry-amounts';
import type { EntryContext } from './entry-context';
import type { PaymentBill } from './payment';

type Currency = 'USD' | 'EUR';

const ascending = (list: readonly number[]) => [...list].sort((a, b) => a - b);
const symbol = (currency: Currency) => (currency === 'EUR' ? '€' : '$');

/** "2×$20 + 1×$5 = $45". */
export function suggestionText(counts: Readonly<Record<number, number>>): string {
  const parts = Object.keys(counts).map(Number).sort((a, b) => b - a).map((d) => `${counts[d]}×$${d}`);
  const total = Object.entries(counts).reduce((sum, [d, n]) => sum + Number(d) * n, 0);
  return `${parts.join(' + ')} = $${total}`;
}

/** Why a dollar bill cannot go out in a return, or how many the drawer still holds. */
export function returnBillState(denomination: number, stock: Readonly<Record<number, number>>, chosen: readonly number[], leftToRefund: number): { disabled: boolean; caption: string } {
  const inDrawer = countOf(stock, denomination) - chosen.filter((d) => d === denomination).length;
  if (inDrawer <= 0) return { disabled: true, caption: '0 en caja' };
  if (denomination > leftToRefund + 1e-9) return { disabled: true, caption: 'excede' };
  return { disabled: false, caption: `${inDrawer} en caja` };
}

function ReturnDollars({ ctx }: { ctx: EntryContext }) {
  const { props } = ctx;
  const stock = props.usdStock ?? {};
  const [chosen, setChosen] = useState<number[]>([]);
  const sum = chosen.reduce((a, d) => a + d, 0);
  const wholeDollars = Math.floor(Math.max(0, ctx.remainingUSD) + 1e-9);
  const reachable = maxGivable(wholeDollars, stock, USD_DENOMS);
  const suggestion = reachable > 0 ? composeAmount(reachable, stock, USD_DENOMS) : null;
  const leftToRefund = Math.max(0, ctx.remainingUSD) - sum;
  const picking = props.enGaveta && props.onSetElegidos;

  const give = () => {
    if (sum <= 0) return;
    const picked = pickDrawerBills(chosen, props.enGaveta ?? [], props.elegidos ?? []);
    const bills: PaymentBill[] = picked.map((b) => (b.serial ? { denomination: b.denomination, serial: b.serial } : { denomination: b.denomination }));
    if (ctx.submit(sum, `${formatUsd(sum)} en efectivo`, { bills })) setChosen([]);
  };

  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 1 }}>
        {ascending(USD_DENOMS).map((d) => {
          const state = returnBillState(d, stock, chosen, leftToRefund);
          return (
            <Box key={d} sx={{ display: 'grid', justifyItems: 'center' }}>
              <Button variant="outlined" disabled={state.disabled} onClick={() => setChosen((c) => [...c, d])} sx={{ width: '100%' }}>${d}</Button>
              <Typography variant="caption" color="text.secondary">{state.caption}</Typography>
            </Box>
          );
        })}
      </Box>
      {chosen.length === 0 && suggestion && (
        <Button variant="text" onClick={() => setChosen(expandBillCounts(suggestion))}>Sugerido: {suggestionText(suggestion)}</Button>
      )}
      {reachable < wholeDollars && (
        <Alert severity="info">
          {`Con los billetes que hay se arman $${reachable} de los $${wholeDollars} que se podrían entregar en dólares. El resto va en bolívares.`}
        </Alert>
      )}
      {chosen.length > 0 && (
        <Box>
          <Typography variant="subtitle2">Billetes que entrega</Typography>
          <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1, mt: 0.5 }}>
            {chosen.map((d, i) => <Chip key={`${d}-${i}`} label={`$${d}`} aria-label={`Billete de $${d} que entrega`} onDelete={() => setChosen((c) => c.filter((_, j) => j !== i))} />)}
          </Box>
        </Box>
      )}
      {picking && chosen.length > 0 && (
        <DrawerBillPicker denominaciones={chosen} enGaveta={props.enGaveta!} elegidos={props.elegidos ?? []} onChange={props.onSetElegidos!} />
      )}
      <Typography variant="body2">
        {chosen.length > 0 ? <>A entregar — suma de los billetes: <b>{formatUsd(sum)}</b></> : 'Toque los billetes que le va a entregar'}
      </Typography>
      <Button variant="contained" disabled={sum <= 0} onClick={give}>Devolver</Button>
    </Box>
  );
}

function ReceivedBills({ ctx, currency }: { ctx: EntryContext; currency: Currency }) {
  const [bills, setBills] = useState<{ denomination: number; serial: string }[]>([]);
  const sum = bills.reduce((a, b) => a + b.denomination, 0);
  const sym = symbol(currency);
  const withoutRate = currency === 'EUR' && !(ctx.euroRate && ctx.rate);

  const charge = () => {
    if (sum <= 0 || withoutRate) return;
    const received: PaymentBill[] = bills.map((b) => (b.serial.trim() ? { denomination: b.denomination, serial: b.serial.trim() } : { denomination: b.denomination }));
    const accepted = currency === 'USD'
      ? ctx.submit(sum, `${formatUsd(sum)} en efectivo`, { bills: received })
      : ctx.submit(eurToUsd(sum, ctx.euroRate!, ctx.rate!), `€ ${formatBsNumber(sum)} en efectivo`, { bills: received });
    if (accepted) setBills([]);
  };

  return (
    <Box sx={{ display: 'grid', gap: 2, pt: 1 }}>
      {withoutRate && <Alert severity="warning">Sin tasa EUR disponible — sincronice para poder cobrar en euros.</Alert>}
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 1 }}>
        {ascending(currency === 'EUR' ? EUR_DENOMS : USD_DENOMS).map((d, i) => (
          <Button key={d} variant="outlined" autoFocus={i === 0} onClick={() => setBills((b) => [...b, { denomination: d, serial: '' }])}>{sym}{d}</Button>
        ))}
      </Box>
      {bills.length > 0 && (
        <Box role="group" aria-label="Billetes recibidos" sx={{ display: 'grid', gap: 1 }}>
          <Typography variant="subtitle2">Billetes recibidos — el serial es opcional</Typography>
          {bills.map((b, i) => (
            <Box key={i} sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
              <Typography variant="body2" sx={{ minWidth: 56 }}>{sym}{b.denomination}</Typography>
              <TextField size="small" fullWidth label={`Serial del billete ${i + 1} (${sym}${b.denomination})`} value={b.serial}
                onChange={(e) => setBills((list) => list.map((x, j) => (j === i ? { ...x, serial: e.target.value } : x)))} />
              <IconButton size="small" aria-label={`Quitar el billete ${i + 1}`} onClick={() => setBills((list) => list.filter((_, j) => j !== i))}>
                <Iconify icon="mingcute:close-line" width={18} />
              </IconButton>
            </Box>
          ))}
        </Box>
      )}
      <Typography variant="body2">
        {bills.length > 0 ? <>Recibido — suma de los billetes: <b>{formatBillAmount(currency, sum)}</b></> : 'Toque los billetes que le entregó el cliente'}
      </Typography>
      <Button variant="contained" disabled={sum <= 0 || withoutRate} onClick={charge}>Cobrar</Button>
    </Box>
  );
}

export function CashBillsForm({ ctx, currency }: { ctx: EntryContext; currency: Currency }) {
  return ctx.returnMode && currency === 'USD' ? <ReturnDollars ctx={ctx} /> : <ReceivedBills ctx={ctx} currency={currency} />;
}
