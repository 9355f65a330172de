// A deposit to the change float or a payout from the drawer. Dollars go bill by bill
// (serials on the way in, the very drawer bills on the way out); bolivars by amount.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { billetesEnGaveta } from '../local-db/drawer';
import { formatUsd } from '../model/formats';
import { isCurrentlyOnline } from '../sync/connectivity';
import { printReportSlip } from '../receipts/print';
import { pendingCountQueryKey } from '../sync/pending-count';
import { missingSerials, missingSerialsMessage, payoutBillsWithoutSerial, pickDrawerBills, type SerialsByDenomination } from './bill-rows';
import { BillCountInput } from './bill-count-input';
import { BillSerialsInput } from './bill-serials-input';
import { expandBillCounts, sumDenoms, USD_DENOMS, type BillCounts } from './denominations';
import { DrawerBillPicker } from './drawer-bill-picker';
import { seedMovementNumbers } from './cash-session';
import { registrarMovimientoDeEfectivo } from './movement-registration';
import {
  bolivarPayoutProblem,
  dollarPayoutProblem,
  MOVIMIENTO_FALLIDO,
  movementToast,
  reasonProblem,
  SIN_TASA,
  stockText,
  type MovementCurrency,
  type MovementType,
} from './movement-rules';
import { cashSessionKeys } from './shift-keys';
import { useGavetaDeLaCaja } from './shift-queries';
import { localShiftOf, SIN_SESION_ABIERTA } from './shift-operations';

export const NOTA_MOVIMIENTO =
  'Los dólares se cuentan billete por billete, cada uno con su serial, y entran o salen del inventario de la gaveta, que es de donde el vuelto sabe qué puede dar. Los bolívares suman a la pila Bs por monto. Todo queda registrado en el arqueo.';

export interface CashMovementModalProps {
  open: boolean;
  cashSessionId: string | null | undefined;
  exchangeRate: number | null | undefined;
  cashierUserId: string;
  openingBs: number;
  openingUsd: number;
  onClose: () => void;
}

export function CashMovementModal({ open, cashSessionId, exchangeRate, cashierUserId, openingBs, onClose }: CashMovementModalProps) {
  const titleId = useId();
  const client = useQueryClient();
  const [type, setType] = useState<MovementType>('deposit');
  const [currency, setCurrency] = useState<MovementCurrency>('bs');
  const [amountBs, setAmountBs] = useState('');
  const [counts, setCounts] = useState<BillCounts>({});
  const [serials, setSerials] = useState<SerialsByDenomination>({});
  const [elegidos, setElegidos] = useState<string[]>([]);
  const [escritos, setEscritos] = useState<Record<string, string>>({});
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setType('deposit'); setCurrency('bs'); setAmountBs(''); setCounts({}); setSerials({}); setElegidos([]); setEscritos({}); setReason('');
    if (cashSessionId) {
      void client.invalidateQueries({ queryKey: cashSessionKeys.billetes(cashSessionId) });
      if (isCurrentlyOnline()) void localShiftOf(cashSessionId).then((row) => row && seedMovementNumbers(row.terminal_id));
    }
  }, [open, cashSessionId, client]);

  const bills = useQuery({
    queryKey: cashSessionKeys.billetes(cashSessionId ?? ''),
    queryFn: () => billetesEnGaveta(cashSessionId ?? ''),
    enabled: open && !!cashSessionId,
  });
  const gaveta = useGavetaDeLaCaja(open ? cashSessionId : null);
  const enGaveta = useMemo(() => bills.data ?? [], [bills.data]);
  const stock = useMemo(() => {
    const s: Record<number, number> = {};
    for (const b of enGaveta) s[b.denomination] = (s[b.denomination] ?? 0) + 1;
    return s;
  }, [enGaveta]);

  const rate = exchangeRate ?? 0;
  const dollars = currency === 'usd';
  const amount = dollars ? sumDenoms(USD_DENOMS, counts) : Number(amountBs) || 0;
  const denominaciones = useMemo(() => expandBillCounts(counts), [counts]);
  const salen = useMemo(() => pickDrawerBills(denominaciones, enGaveta, elegidos), [denominaciones, enGaveta, elegidos]);
  const expectedBs = gaveta.data?.totals.expectedBs ?? openingBs;
  const limit = type !== 'payout' ? null : dollars ? dollarPayoutProblem(counts, stock) : bolivarPayoutProblem(amount, expectedBs);
  const serialProblem = !dollars ? null : missingSerialsMessage(missingSerials(type === 'deposit'
    ? { tipo: 'carga', currency: 'USD', counts, serials }
    : { tipo: 'retiro', salen, escritos }));
  const noRate = !dollars && !(rate > 0);
  const ready = !!cashSessionId && amount > 0 && !reasonProblem(reason) && !limit && !serialProblem && !noRate && !busy;

  const register = async () => {
    if (!cashSessionId || busy) return;
    const problem = reasonProblem(reason);
    if (problem) { toast.error(problem); return; }
    setBusy(true);
    try {
      const done = await registrarMovimientoDeEfectivo({
        sessionId: cashSessionId, cashierUserId, type, currency, amount, rate, reason, counts, serials, salen, escritos,
      });
      toast.success(movementToast(type, done.numero, done.online));
      // The movement stands whatever the paper does; a failed print is only logged.
      void printReportSlip(done.slip).then((printed) => {
        if (!printed.success) console.warn(`[cash-movement] el comprobante ${done.numero} no se imprimió:`, printed.message);
      });
      await Promise.all([
        client.invalidateQueries({ queryKey: cashSessionKeys.all }),
        client.invalidateQueries({ queryKey: pendingCountQueryKey }),
      ]);
      onClose();
    } catch (error) {
      toast.error(error instanceof Error && error.message ? error.message : MOVIMIENTO_FALLIDO);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onClose={busy ? undefined : onClose} maxWidth="sm" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>
        Movimiento de efectivo
        <Typography variant="body2" color="text.secondary">Carga (fondo de cambio) o retiro del cajón</Typography>
      </DialogTitle>
      <DialogContent>
        {!cashSessionId ? <Typography>{SIN_SESION_ABIERTA}</Typography> : (
          <Box sx={{ display: 'grid', gap: 2 }}>
            <Box sx={{ display: 'flex', gap: 2, flexWrap: 'wrap' }}>
              <ToggleButtonGroup exclusive size="small" value={type} onChange={(_, v: MovementType | null) => v && setType(v)} aria-label="Tipo de movimiento">
                <ToggleButton value="deposit">Carga</ToggleButton>
                <ToggleButton value="payout">Retiro</ToggleButton>
              </ToggleButtonGroup>
              <ToggleButtonGroup exclusive size="small" value={currency} onChange={(_, v: MovementCurrency | null) => v && setCurrency(v)} aria-label="Moneda">
                <ToggleButton value="bs">Bolívares</ToggleButton>
                <ToggleButton value="usd">Dólares</ToggleButton>
              </ToggleButtonGroup>
            </Box>
            {!dollars ? (
              <>
                <TextField
                  label="Monto en Bs" value={amountBs} onChange={(e) => setAmountBs(e.target.value.replace(/[^\d.]/g, ''))}
                  helperText={rate > 0 ? `≈ ${formatUsd(amount / rate)}` : 'Sin tasa'} slotProps={{ htmlInput: { inputMode: 'decimal' } }}
                />
                {noRate && <Typography color="error" variant="body2">{SIN_TASA}</Typography>}
                {type === 'payout' && <Typography variant="body2">{`Disponible en la pila: Bs. ${expectedBs.toFixed(2)}`}</Typography>}
              </>
            ) : (
              <>
                <BillCountInput currency="USD" counts={counts} onChange={setCounts}
                  label={type === 'deposit' ? 'Billetes que entran a la gaveta' : 'Billetes que salen de la gaveta'} />
                <Typography variant="body2">{`Total: ${formatUsd(amount)}${rate > 0 ? ` · ≈ Bs ${(amount * rate).toFixed(2)}` : ''}`}</Typography>
                {type === 'deposit' ? (
                  <BillSerialsInput currency="USD" counts={counts} serials={serials} onChange={setSerials} obligatorio />
                ) : (
                  <>
                    <Typography variant="body2">{`En la gaveta: ${stockText(stock)}`}</Typography>
                    <DrawerBillPicker denominaciones={denominaciones} enGaveta={enGaveta} elegidos={elegidos} onChange={setElegidos} />
                    {payoutBillsWithoutSerial(salen).length > 0 && (
                      <Box>
                        <Typography variant="subtitle2">Seriales que la gaveta no tiene</Typography>
                        <Typography variant="body2" color="text.secondary">Estos billetes salen sin serial anotado. Escríbalo mirando el billete que entrega.</Typography>
                        {payoutBillsWithoutSerial(salen).map((m) => (
                          <TextField key={m.key} size="small" sx={{ mt: 1, mr: 1 }} label={`$${m.denomination} · billete n.º ${m.position}`}
                            value={escritos[m.key] ?? ''} onChange={(e) => setEscritos({ ...escritos, [m.key]: e.target.value })} />
                        ))}
                      </Box>
                    )}
                  </>
                )}
              </>
            )}
            {limit && <Typography color="error" variant="body2">{limit}</Typography>}
            {serialProblem && <Typography color="error" variant="body2">{serialProblem}</Typography>}
            <TextField label="Motivo" value={reason} onChange={(e) => setReason(e.target.value)} required />
            <Typography variant="caption" color="text.secondary">{NOTA_MOVIMIENTO}</Typography>
          </Box>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={busy}>Cancelar</Button>
        <Button variant="contained" onClick={() => void register()} disabled={!ready}>
          {type === 'deposit' ? 'Registrar carga' : 'Registrar retiro'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
