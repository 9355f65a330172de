// "Cobros con tarjeta sin respaldo": card charges no posted sale backs (charged, or sent
// without an answer) and voids whose return never got registered, each with the ways a
// person resolves it. The shell opens it at start when either list has rows.
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { toast } from 'sonner';
import {
  listChargesAwaitingReturn, listUnresolvedTerminalCharges, markTerminalChargeAccounted, markTerminalChargeNotCharged,
  settleVoidedForReturn, type TerminalChargeRow,
} from '../local-db/card-journal';
import { formatSqliteUtc } from '../local-db/sqlite-time';
import { formatBsNumber } from '../model/formats';
import { findProvider } from '../providers/registry';
import type { CardType } from '../providers/types';
import { parkedTerminalChargeIds } from '../sales/parked-sales';
import { getTerminalPairing } from '../session/pairing-store';
import { cardTypeFromTxType, reprintLastVoucher, voidTerminalCharge, type FindProvider } from './card-charge';

export const TITLE = 'Cobros con tarjeta sin respaldo';
export const NOTHING_PENDING = 'No hay cobros pendientes. Todo lo cobrado con tarjeta tiene su venta.';
export const ACCOUNTED_NOTE = 'Resuelto a mano: el cobro está registrado por fuera del POS.';
export const NOT_CHARGED_NOTE = 'Resuelto a mano: se verificó en el equipo que no se cobró.';
export const PARKED_TEXT =
  'Esta plata está esperando en una venta parqueada. Recupérela con Shift+F8 para terminarla o para devolver el cobro desde la venta: no la anule desde acá, o la parqueada queda con un pago que ya no existe.';
const RETURN_MISSING_TEXT =
  'Se anuló el cobro y la devolución nunca se registró: el cliente ya tiene su dinero, pero la mercancía no volvió al inventario y no hay nota de crédito. La anulación no se puede deshacer. Rehaga la devolución en el sistema (reembolsándola con el método de la tarjeta, que es por donde volvió) y recién ahí márquelo como resuelto.';
const UNBACKED_TEXT =
  'El punto de venta no lleva un contador que permita preguntarle qué pasó, como sí hace la impresora fiscal. El último comprobante del equipo es la única fuente que dice si la operación se procesó.';

const queryKey = ['cobros-sin-respaldo'] as const;

export interface ChargesWithoutSale {
  unresolved: TerminalChargeRow[];
  awaitingReturn: TerminalChargeRow[];
  /** Charges a parked sale of this till holds. */
  parked: Set<string>;
}

export async function loadChargesWithoutSale(): Promise<ChargesWithoutSale> {
  const terminalId = (await getTerminalPairing().catch(() => null))?.terminalId ?? null;
  const [unresolved, awaitingReturn, parked] = await Promise.all([
    listUnresolvedTerminalCharges(), listChargesAwaitingReturn(), parkedTerminalChargeIds(terminalId),
  ]);
  return { unresolved, awaitingReturn, parked };
}

/** The shell's start-up check: true when either list has a row. */
export async function hasChargesWithoutSale(): Promise<boolean> {
  const [unresolved, awaitingReturn] = await Promise.all([listUnresolvedTerminalCharges(), listChargesAwaitingReturn()]);
  return unresolved.length > 0 || awaitingReturn.length > 0;
}

/** "Bs. " and the es-VE number with at least two decimals (a stored amount may carry more). */
export function chargeAmountText(amountBs: number): string {
  const decimals = Math.min(4, Math.max(2, (String(amountBs).split('.')[1] ?? '').length));
  if (decimals === 2) return `Bs. ${formatBsNumber(amountBs)}`;
  const [whole = '0', fraction = ''] = Math.abs(amountBs).toFixed(decimals).split('.');
  return `Bs. ${amountBs < 0 ? '-' : ''}${formatBsNumber(Number(whole)).slice(0, -3)},${fraction}`;
}

/** The void's card type: the nature the card imposed when the answer said it, else what was chosen. */
export function voidCardType(row: Pick<TerminalChargeRow, 'tx_type' | 'card_type'>): CardType {
  return cardTypeFromTxType({ txType: row.tx_type }) ?? (row.card_type.toLowerCase().includes('cred') ? 'credito' : 'debito');
}

const timeText = (text: string) => formatSqliteUtc(text) || text;
const cardText = (row: TerminalChargeRow) =>
  row.card_last4 ? `${row.card_brand || 'tarjeta'} ***${row.card_last4}` : (row.card_brand || (voidCardType(row) === 'credito' ? 'crédito' : 'débito'));
const caption = (time: string, row: TerminalChargeRow) =>
  [timeText(time), cardText(row), row.provisional_number ? `venta ${row.provisional_number}` : null].filter(Boolean).join(' · ');

function chipOf(row: TerminalChargeRow, parked: boolean): { label: string; color: 'info' | 'warning' | 'error' } {
  if (parked) return { label: 'En venta parqueada', color: 'info' };
  if (row.status === 'approved') return { label: 'Cobrado sin venta', color: 'warning' };
  return { label: 'Sin respuesta', color: 'error' };
}

function ChargeHeading({ chip, row, batch }: { chip: { label: string; color: 'info' | 'warning' | 'error' }; row: TerminalChargeRow; batch: boolean }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', flexWrap: 'wrap', gap: 1 }}>
      <Chip size="small" label={chip.label} color={chip.color} />
      <Typography sx={{ fontWeight: 700, fontFamily: 'monospace' }}>{chargeAmountText(row.amount_bs)}</Typography>
      {row.reference && <Typography variant="body2">{`Nº ${row.reference}`}</Typography>}
      {batch && row.batch && <Typography variant="body2">{`lote ${row.batch}`}</Typography>}
    </Box>
  );
}

export interface ChargesWithoutSaleDialogProps {
  open: boolean;
  onClose: () => void;
  /** The provider registry; tests hand in their own. */
  findProvider?: FindProvider;
}

export function ChargesWithoutSaleDialog({ open, onClose, findProvider: find = findProvider }: ChargesWithoutSaleDialogProps) {
  const titleId = useId();
  const client = useQueryClient();
  const lists = useQuery({ queryKey, queryFn: loadChargesWithoutSale, enabled: open, networkMode: 'always', staleTime: 0, gcTime: 0 });
  const [busyId, setBusyId] = useState<string | null>(null);
  const [reprinting, setReprinting] = useState(false);
  const reload = () => client.invalidateQueries({ queryKey });

  const act = async (row: TerminalChargeRow, action: () => Promise<void>) => {
    setBusyId(row.id);
    try {
      await action();
    } catch (error) {
      console.error('[cobros] no se pudo resolver el cobro', row.id, ':', error instanceof Error ? error.message : error);
      toast.error(error instanceof Error ? error.message : String(error), { duration: 10_000 });
    } finally {
      setBusyId(null);
      await reload();
    }
  };

  const voidRow = (row: TerminalChargeRow) => act(row, async () => {
    const result = await voidTerminalCharge({
      chargeId: row.id, provider: row.provider, amountBs: row.amount_bs, cardType: voidCardType(row), reference: row.reference ?? '',
    }, find);
    if (result.approved) toast.success('Cobro anulado: la plata vuelve al cliente.', { duration: 10_000 });
    else toast.error(`No se pudo anular: ${result.message}`, { duration: 10_000 });
  });

  const reprint = async (provider: string) => {
    setReprinting(true);
    try {
      const result = await reprintLastVoucher(provider, find);
      if (result.approved) toast.success('Comprobante reimpreso en el punto de venta.', { duration: 10_000 });
      else toast.error(result.message, { duration: 10_000 });
    } finally {
      setReprinting(false);
    }
  };

  const data = lists.data;
  const unresolved = data?.unresolved ?? [];
  const awaiting = data?.awaitingReturn ?? [];
  const working = busyId !== null || reprinting;

  return (
    <Dialog open={open} onClose={onClose} aria-labelledby={titleId} maxWidth="md" fullWidth>
      <DialogTitle id={titleId}>{TITLE}</DialogTitle>
      <DialogContent sx={{ display: 'grid', gap: 2 }}>
        {lists.isError && <Alert severity="error">{lists.error instanceof Error ? lists.error.message : String(lists.error)}</Alert>}
        {data && unresolved.length === 0 && awaiting.length === 0 && <Typography>{NOTHING_PENDING}</Typography>}

        {awaiting.length > 0 && (
          <Box component="section" aria-label="Devueltos sin devolución" sx={{ display: 'grid', gap: 1 }}>
            <Alert severity="error">
              <AlertTitle>Se devolvió plata sin que quedara la devolución</AlertTitle>
              {RETURN_MISSING_TEXT}
            </Alert>
            {awaiting.map((row) => (
              <Box key={row.id} role="group" aria-label={`Cobro ${row.reference ?? row.id}`} sx={ROW_SX}>
                <ChargeHeading chip={{ label: 'Devuelto sin devolución', color: 'error' }} row={row} batch={false} />
                <Typography variant="caption" color="text.secondary">{caption(row.updated_at, row)}</Typography>
                <Box>
                  <Button size="small" variant="outlined" disabled={busyId === row.id} onClick={() => void act(row, () => settleVoidedForReturn([row.id]))}>
                    Ya lo resolví
                  </Button>
                </Box>
              </Box>
            ))}
          </Box>
        )}

        {unresolved.length > 0 && (
          <Box component="section" aria-label="Cobros sin venta" sx={{ display: 'grid', gap: 1 }}>
            <Alert
              severity="warning"
              action={(
                <Button color="inherit" size="small" disabled={reprinting} onClick={() => void reprint(unresolved[0]!.provider)}>
                  Reimprimir el último comprobante
                </Button>
              )}
            >
              <AlertTitle>Hay plata cobrada sin venta que la respalde</AlertTitle>
              {UNBACKED_TEXT}
            </Alert>
            {unresolved.map((row) => {
              const parked = data?.parked.has(row.id) ?? false;
              const busy = busyId === row.id;
              return (
                <Box key={row.id} role="group" aria-label={`Cobro ${row.reference ?? row.id}`} sx={ROW_SX}>
                  <ChargeHeading chip={chipOf(row, parked)} row={row} batch />
                  <Typography variant="caption" color="text.secondary">{caption(row.created_at, row)}</Typography>
                  {row.message && <Typography variant="body2">{row.message}</Typography>}
                  {parked ? (
                    <Typography variant="body2" color="text.secondary">{PARKED_TEXT}</Typography>
                  ) : (
                    <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1 }}>
                      {row.reference && (
                        <Button size="small" variant="contained" color="error" disabled={busy} onClick={() => void voidRow(row)}>
                          Devolver la plata (anular)
                        </Button>
                      )}
                      <Button size="small" variant="outlined" disabled={busy} onClick={() => void act(row, () => markTerminalChargeAccounted(row.id, ACCOUNTED_NOTE))}>
                        Ya está registrado
                      </Button>
                      <Button size="small" variant="outlined" disabled={busy} onClick={() => void act(row, () => markTerminalChargeNotCharged(row.id, NOT_CHARGED_NOTE))}>
                        No se cobró
                      </Button>
                    </Box>
                  )}
                </Box>
              );
            })}
          </Box>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={() => void reload()} disabled={working}>Actualizar</Button>
        <Button variant="contained" onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}

const ROW_SX = { p: 1.5, border: 1, borderColor: 'divider', borderRadius: 1, display: 'grid', gap: 0.5 } as const;
