// The panel "Cuadre con el sistema" of the Z dialog: the rows of the pre-Z against the
// X report, the period, the notes, and the back end's split by shift and by payment
// medium. It informs only; it never blocks the Z by itself.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import Typography from '@mui/material/Typography';
import { formatBsNumber } from '../model/formats';
import { fiscalMediumLabel } from './media';
import type { PreZData } from './pre-z';
import { reconciliationRows, type ReconciliationRow } from './reconciliation';
import { reconciliationChip, reconciliationFooter, reconciliationNotes, reconciliationPeriod } from './reconciliation-notes';
import type { FiscalReport } from './reports';

const MEDIUM_CAPTION = 'La máquina no envía los medios en el frame: compare estos montos contra el reporte impreso. Incluye las notas '
  + 'fiscales del período —una nota de débito suma, una de crédito resta—, que es de donde suele salir el efectivo que la máquina '
  + 'declara y la gaveta no tiene.';

function DiffCell({ row }: { row: ReconciliationRow }) {
  if (!row.ok) return <TableCell align="right" sx={{ color: 'error.main', fontWeight: 700 }}>{formatBsNumber(row.diffBs)}</TableCell>;
  return (
    <TableCell align="right" sx={{ color: 'success.main' }}>
      ✓{row.diffBs !== 0 && <Typography component="span" variant="caption" sx={{ ml: 0.5 }}>{formatBsNumber(row.diffBs)}</Typography>}
    </TableCell>
  );
}

function BySession({ data }: { data: PreZData }) {
  if (data.bySession.length <= 1) return null;
  const total = data.bySession.reduce((s, r) => s + r.totalBs, 0);
  return (
    <Box sx={{ mt: 1.5 }}>
      <Typography variant="subtitle2">Por sesión de caja</Typography>
      <Typography variant="caption" color="text.secondary">
        El cierre fiscal es uno por día y abarca todos los turnos. Cada cajero arquea su propia gaveta; el Z es la suma.
      </Typography>
      <Table size="small">
        <TableBody>
          {data.bySession.map((s) => (
            <TableRow key={s.sessionId}>
              <TableCell>{s.cashierName ?? 'Sin cajero'}{s.status === 'open' ? ' · abierta' : ''}</TableCell>
              <TableCell align="right">{s.invoiceCount} doc.</TableCell>
              <TableCell align="right">{formatBsNumber(s.totalBs)}</TableCell>
            </TableRow>
          ))}
          <TableRow>
            <TableCell sx={{ fontWeight: 700 }}>Suma de turnos</TableCell>
            <TableCell />
            <TableCell align="right" sx={{ fontWeight: 700 }}>{formatBsNumber(total)}</TableCell>
          </TableRow>
        </TableBody>
      </Table>
    </Box>
  );
}

function ByMedium({ data }: { data: PreZData }) {
  if (data.byMedium.length === 0) return null;
  const igtfRow = data.byMedium.some((m) => m.methods.includes('IGTF'));
  const igtf = data.system.igtfBs;
  return (
    <Box sx={{ mt: 1.5 }}>
      <Typography variant="subtitle2">Por medio de pago (cotejar con el papel)</Typography>
      <Typography variant="caption" color="text.secondary">
        {MEDIUM_CAPTION}{' '}
        {igtfRow
          ? 'El IGTF tiene su propio renglón: en el papel sale con el nombre de fábrica de ese medio.'
          : 'El IGTF de las ventas en divisa cae en el medio nacional, no en DIVISA.'}
      </Typography>
      <Table size="small">
        <TableBody>
          {data.byMedium.map((m) => (
            <TableRow key={m.medium}>
              <TableCell>{fiscalMediumLabel(m.medium)}</TableCell>
              <TableCell>{m.methods.join(', ')}</TableCell>
              <TableCell align="right">{formatBsNumber(m.amountBs)}</TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
      {Math.abs(igtf) > 0.005 && !igtfRow && (
        <Typography variant="caption" component="p" sx={{ mt: 0.5 }}>
          De los medios nacionales, {formatBsNumber(igtf)} son IGTF, no mercancía. Réstelos si está comparando contra las ventas. Para
          contar la gaveta van incluidos <b>siempre que el cliente haya pagado el impuesto en bolívares</b>, que es lo normal: si alguna
          venta se pagó ENTERA en divisa, esa parte la máquina la declara en el medio nacional y la gaveta no la tiene.
        </Typography>
      )}
    </Box>
  );
}

export function ReconciliationPanel({ data, report }: { data: PreZData; report: FiscalReport }) {
  const rows = reconciliationRows(data, report);
  const chip = reconciliationChip(rows);
  return (
    <Box component="section" aria-label="Cuadre con el sistema">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Typography variant="subtitle1" component="h3">Cuadre con el sistema</Typography>
        <Chip size="small" label={chip} color={chip === 'Cuadra' ? 'success' : 'warning'} />
      </Box>
      <Typography variant="body2" color="text.secondary">{reconciliationPeriod(data)}</Typography>
      <Table size="small">
        <TableHead>
          <TableRow>
            <TableCell />
            <TableCell align="right">Sistema</TableCell>
            <TableCell align="right">Máquina</TableCell>
            <TableCell align="right">Dif.</TableCell>
          </TableRow>
        </TableHead>
        <TableBody>
          {rows.map((row) => (
            <TableRow key={row.concept}>
              <TableCell component="th" scope="row">{row.concept}</TableCell>
              <TableCell align="right">{formatBsNumber(row.systemBs)}</TableCell>
              <TableCell align="right">{formatBsNumber(row.machineBs)}</TableCell>
              <DiffCell row={row} />
            </TableRow>
          ))}
        </TableBody>
      </Table>
      <Typography variant="caption" color="text.secondary">{reconciliationFooter(data, report)}</Typography>
      {reconciliationNotes(data, report, rows).map((note) => (
        <Typography key={note.text} variant="body2" sx={{ mt: 0.75 }}>
          {note.text}{note.bold && <b>{note.bold}</b>}{note.after}
        </Typography>
      ))}
      <BySession data={data} />
      <ByMedium data={data} />
    </Box>
  );
}
