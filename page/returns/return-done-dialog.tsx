// "Devolución procesada": what the return did (its note, the document it reverses, the
// money given back and how) and where the goods went.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import Typography from '@mui/material/Typography';
import { Iconify } from '../kit/icons/iconify';
import { formatBs, formatUsd } from '../model/formats';

export interface ReturnDoneResult {
  /** The back end's number of the return; null while it is kept on this till. */
  returnNumber: string | number | null;
  units: number;
  /** The note printed: a voucher of the till's own series, or a fiscal credit note; null number: still to be emitted. */
  note: { number: string | null; voucher: boolean };
  /** The document the return reverses. */
  affected: { number: string | null; voucher: boolean };
  goodsBs: number | null;
  igtfBs: number;
  givenBs: number | null;
  givenUsd: number;
  methods: readonly string[];
  restock: boolean;
  offline: boolean;
}

export interface ReturnDoneDialogProps {
  open: boolean;
  result: ReturnDoneResult | null;
  onClose: () => void;
}

export function returnDoneSubtitle(r: ReturnDoneResult): string {
  const head = r.returnNumber !== null && r.returnNumber !== '' ? `Devolución #${String(r.returnNumber)}` : 'Guardada en este equipo';
  if (!(r.units > 0)) return head;
  return `${head} · ${r.units} ${r.units === 1 ? 'unidad' : 'unidades'}`;
}

export function returnNoteChip(r: ReturnDoneResult): string {
  if (!r.note.number) return 'Nota de crédito pendiente de emisión';
  return r.note.voucher ? `Comprobante no fiscal de devolución N° ${r.note.number}` : `Nota de crédito N° ${r.note.number}`;
}

export function affectedChip(r: ReturnDoneResult): string | null {
  if (!r.affected.number) return null;
  return r.affected.voucher ? `Afecta el comprobante no fiscal N° ${r.affected.number}` : `Afecta la factura N° ${r.affected.number}`;
}

function Row({ label, value, below }: { label: string; value: string; below?: string }) {
  return (
    <Box sx={{ display: 'flex', justifyContent: 'space-between', py: 0.5 }}>
      <Typography variant="body2" color="text.secondary">{label}</Typography>
      <Box sx={{ textAlign: 'right' }}>
        <Typography variant="body2" fontWeight={600}>{value}</Typography>
        {below && <Typography variant="caption" color="text.secondary">{below}</Typography>}
      </Box>
    </Box>
  );
}

export function ReturnDoneDialog({ open, result, onClose }: ReturnDoneDialogProps) {
  const r = result;
  const affected = r ? affectedChip(r) : null;
  return (
    <Dialog open={open && r !== null} onClose={onClose} maxWidth="xs" fullWidth aria-labelledby="devolucion-procesada">
      {r && (
        <DialogContent>
          <Box sx={{ textAlign: 'center', mb: 2 }}>
            <Iconify icon="solar:check-circle-bold" width={48} sx={{ color: 'success.main' }} />
            <Typography id="devolucion-procesada" variant="h6">Devolución procesada</Typography>
            <Typography variant="body2" color="text.secondary">{returnDoneSubtitle(r)}</Typography>
          </Box>
          <Box sx={{ display: 'flex', gap: 1, flexWrap: 'wrap', justifyContent: 'center', mb: 2 }}>
            <Chip size="small" label={returnNoteChip(r)} />
            {affected && <Chip size="small" variant="outlined" label={affected} />}
          </Box>
          <Row label="Mercancía devuelta" value={r.goodsBs !== null ? formatBs(r.goodsBs) : '—'} />
          {r.igtfBs > 0.004 && <Row label="IGTF reintegrado" value={formatBs(r.igtfBs)} />}
          {r.givenBs !== null
            ? <Row label="Entregado al cliente" value={formatBs(r.givenBs)} below={formatUsd(r.givenUsd)} />
            : <Row label="Entregado al cliente" value={formatUsd(r.givenUsd)} />}
          {r.methods.length > 0 && <Typography variant="body2" sx={{ mt: 1 }}>{`Reintegrado con: ${r.methods.join(' · ')}`}</Typography>}
          <Alert severity={r.restock ? 'success' : 'warning'} sx={{ mt: 2 }}>
            {r.restock
              ? 'La mercancía vuelve al anaquel: ya está disponible para vender.'
              : 'La mercancía queda apartada: sigue en el inventario de la sucursal, pero no se puede vender.'}
          </Alert>
          {r.offline && (
            <Alert severity="info" sx={{ mt: 1 }}>Sin conexión: la devolución quedó guardada en este equipo y sube sola cuando vuelva.</Alert>
          )}
        </DialogContent>
      )}
      <DialogActions>
        <Button variant="contained" onClick={onClose} autoFocus>Listo</Button>
      </DialogActions>
    </Dialog>
  );
}
