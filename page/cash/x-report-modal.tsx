// The X report of the current shift (a partial cut): the server's, or the one worked out
// in this till when the server cannot be reached, said so in a note; the money parked
// sales hold apart from it; and the fiscal machine's own X report on demand.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import Typography from '@mui/material/Typography';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useId } from 'react';
import { formatBsNumber, formatShortDateTime, formatUsd } from '../model/formats';
import type { ParkedMoney } from '../sales/parked-sales';
import { useParkedMoney } from '../sales/use-parked-sales';
import { FiscalXSection } from './fiscal-x-section';
import { cardMethodLabel } from './offline-x-report';
import { cashSessionKeys } from './shift-keys';
import { useXReportQuery } from './shift-queries';
import { localShiftOf, SIN_SESION_ABIERTA } from './shift-operations';

export const NOTA_X_LOCAL =
  'Calculado en esta caja, sin conexión: lo que el servidor ya tenía asentado más lo que la caja hizo desde entonces. Al volver la conexión lo confirma el servidor.';

/** Money taken in sales still parked: not a sale yet, so not in this cut, though its cash is in the drawer. */
export function parkedMoneyNote(money: ParkedMoney | null | undefined): string | null {
  if (!money || !(money.totalUsd > 0)) return null;
  const cash = money.cashUsd > 0
    ? ` De eso, ${formatUsd(money.cashUsd)} son billetes que sí están en la gaveta: al contarla va a tener esa diferencia de más.`
    : '';
  return `Hay ${formatUsd(money.totalUsd)} cobrado en ${money.ticketCount} venta(s) parqueada(s), que NO es venta y no entra en este arqueo.${cash}`;
}

export interface XReportModalProps {
  open: boolean;
  cashSessionId: string | null | undefined;
  onClose: () => void;
}

function Line({ label, value }: { label: string; value: string }) {
  return (
    <Box sx={{ display: 'flex', justifyContent: 'space-between', py: 0.25 }}>
      <Typography variant="body2">{label}</Typography>
      <Typography variant="body2" sx={{ fontWeight: 600 }}>{value}</Typography>
    </Box>
  );
}

export function XReportModal({ open, cashSessionId, onClose }: XReportModalProps) {
  const titleId = useId();
  const query = useXReportQuery(open ? cashSessionId : null);
  const { refetch } = query;
  useEffect(() => {
    if (open && cashSessionId) void refetch();
  }, [open, cashSessionId, refetch]);
  const report = query.data;
  const terminal = useQuery({
    queryKey: cashSessionKeys.terminal(cashSessionId ?? ''),
    queryFn: async () => (await localShiftOf(cashSessionId ?? ''))?.terminal_id ?? null,
    enabled: open && !!cashSessionId,
    networkMode: 'always',
  });
  const parked = parkedMoneyNote(useParkedMoney(terminal.data, open).data);
  return (
    <Dialog open={open} onClose={onClose} maxWidth="sm" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>
        Reporte X
        <Typography variant="body2" color="text.secondary">Corte parcial de la sesión actual</Typography>
      </DialogTitle>
      <DialogContent>
        {!cashSessionId ? (
          <Typography>{SIN_SESION_ABIERTA}</Typography>
        ) : query.isFetching && !report ? (
          <Box sx={{ display: 'flex', justifyContent: 'center', py: 4 }}><CircularProgress aria-label="Cargando el reporte" /></Box>
        ) : query.error && !report ? (
          <Typography color="error">{query.error.message}</Typography>
        ) : report ? (
          <>
            {report.offline && <Typography variant="body2" sx={{ mb: 2, p: 1, bgcolor: 'warning.lighter' }}>{NOTA_X_LOCAL}</Typography>}
            {parked && <Typography variant="body2" sx={{ mb: 2, p: 1, bgcolor: 'info.lighter' }}>{parked}</Typography>}
            <Line label="Esperado USD" value={formatUsd(report.totals.expectedUsd)} />
            <Line label="Esperado Bs" value={`Bs. ${formatBsNumber(report.totals.expectedBs)}`} />
            <Line label="Apertura USD" value={formatUsd(report.totals.openingUsd)} />
            <Line label="Ventas" value={formatUsd(report.totals.salesUsd)} />
            <Line label="Devoluciones" value={formatUsd(report.totals.returnsUsd)} />
            <Line label="Retiros" value={formatUsd(report.totals.payoutsUsd)} />
            <Line label="Depósitos" value={formatUsd(report.totals.depositsUsd)} />
            {report.totals.receivablePaymentsUsd !== 0 && <Line label="Abonos a deuda" value={formatUsd(report.totals.receivablePaymentsUsd)} />}
            <Line label="Movs" value={String(report.totals.movementCount)} />
            <Typography variant="subtitle2" sx={{ mt: 2 }}>Por método de pago</Typography>
            <Table size="small">
              <TableHead>
                <TableRow><TableCell>Método</TableCell><TableCell align="right"># Movs</TableCell><TableCell align="right">USD</TableCell><TableCell align="right">Bs</TableCell></TableRow>
              </TableHead>
              <TableBody>
                {Object.entries(report.byMethod).map(([key, m]) => (
                  <TableRow key={key}>
                    <TableCell>{cardMethodLabel(key, [])}</TableCell>
                    <TableCell align="right">{m.count}</TableCell>
                    <TableCell align="right">{formatUsd(m.totalUsd)}</TableCell>
                    <TableCell align="right">{formatBsNumber(m.totalBs)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
            <FiscalXSection />
            <Typography variant="caption" color="text.secondary" sx={{ display: 'block', mt: 2 }}>
              {`Generado: ${formatShortDateTime(report.generatedAt)}`}
            </Typography>
          </>
        ) : null}
      </DialogContent>
      <DialogActions><Button onClick={onClose}>Cerrar</Button></DialogActions>
    </Dialog>
  );
}
