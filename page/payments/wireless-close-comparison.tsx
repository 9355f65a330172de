// What a transcribed close shows once compared: the sentence naming what the system
// counts, the table of terminal, system and difference, the count line and the verdict.
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Stack from '@mui/material/Stack';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import Typography from '@mui/material/Typography';
import { formatBs, formatShortDateTime } from '../model/formats';
import { roundCents } from '../model/money';
import { HALF_CENT, type CloseComparison } from './wireless-close';

export interface ShownComparison {
  declared: { debitoBs: number; creditoBs: number; cantidad: number };
  system: { cobros: number; debitoBs: number; creditoBs: number };
  comparison: CloseComparison;
  desde: string | null;
  /** The last closed batch, named only while this one is not yet closed. */
  ultimoLote: string | null;
}

export const SPLIT_WARNING =
  ' Pero el desglose no: alguna tarjeta se registró como débito y era crédito (o al revés). De eso depende el medio fiscal y la comisión del banco.';
export const TERMINAL_CHARGED_MORE =
  'El aparato cobró más de lo que registró el sistema: hay un cobro hecho al cliente que no quedó en ninguna venta.';
export const SYSTEM_RECORDED_MORE =
  'El sistema registró más de lo que cobró el aparato: hay una venta anotada con este punto que el banco no procesó, o se cobró con otro punto.';
export const CHECK_VOUCHERS = ' Revise los comprobantes antes de guardar.';

export function systemSentence(desde: string | null, ultimoLote: string | null): string {
  const since = desde ? ` desde el último cierre (${formatShortDateTime(desde)})` : ' desde que se configuró';
  const last = ultimoLote ? `, que fue el lote ${ultimoLote}` : '';
  return `Lo cobrado por este punto en todas las cajas de la sucursal${since}${last}.`;
}

const differenceText = (x: number) => (Math.abs(x) < HALF_CENT ? '—' : formatBs(x));

export function WirelessCloseComparison({ shown }: { shown: ShownComparison }) {
  const { declared, system, comparison: c } = shown;
  const rows = [
    { label: 'Débito', aparato: declared.debitoBs, sistema: system.debitoBs, diferencia: c.debitoBs },
    { label: 'Crédito', aparato: declared.creditoBs, sistema: system.creditoBs, diferencia: c.creditoBs },
    {
      label: 'Total', aparato: roundCents(declared.debitoBs + declared.creditoBs),
      sistema: roundCents(system.debitoBs + system.creditoBs), diferencia: c.totalBs,
    },
  ];
  return (
    <Stack spacing={1.5}>
      <Typography variant="body2">{systemSentence(shown.desde, shown.ultimoLote)}</Typography>
      <Table size="small" aria-label="Comparación con el sistema">
        <TableHead>
          <TableRow>
            <TableCell />
            <TableCell align="right">Aparato</TableCell>
            <TableCell align="right">Sistema</TableCell>
            <TableCell align="right">Diferencia</TableCell>
          </TableRow>
        </TableHead>
        <TableBody>
          {rows.map((r) => (
            <TableRow key={r.label}>
              <TableCell component="th" scope="row" sx={r.label === 'Total' ? { fontWeight: 600 } : undefined}>{r.label}</TableCell>
              <TableCell align="right">{formatBs(r.aparato)}</TableCell>
              <TableCell align="right">{formatBs(r.sistema)}</TableCell>
              <TableCell align="right">{differenceText(r.diferencia)}</TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
      <Typography variant="body2" color="text.secondary">
        {`Transacciones: ${declared.cantidad} en el aparato · ${system.cobros} cobro(s) en el sistema. El aparato cuenta las anulaciones como una transacción más: lo que tiene que cuadrar es el monto.`}
      </Typography>
      {c.cuadra ? (
        <Alert severity={c.desgloseTorcido ? 'warning' : 'success'}>{`Cuadra.${c.desgloseTorcido ? SPLIT_WARNING : ''}`}</Alert>
      ) : (
        <Alert severity="error">
          <AlertTitle>{`Diferencia de ${formatBs(Math.abs(c.totalBs))}`}</AlertTitle>
          {`${c.totalBs > 0 ? TERMINAL_CHARGED_MORE : SYSTEM_RECORDED_MORE}${CHECK_VOUCHERS}`}
        </Alert>
      )}
    </Stack>
  );
}
