// "Ventas parqueadas" (Shift+F8): the till's parked sales to search, recover, label for
// the bag, discard or leave for another till, and the branch tray below them.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { formatShortDateTime, formatUsd } from '../model/formats';
import { printReportSlip } from '../receipts/print';
import type { ReportSlip } from '../receipts/slips';
import { ageText, leaveReason } from './branch-tray';
import type { SuspendedTicket } from './cart-state';
import { itemsText, LeaveToTrayDialog } from './leave-to-tray-dialog';
import { isParkedOld, matchesDocRef, parkedItemCount, parkedPaidUsd, parkedTotalUsd } from './parked-sales';
import { TraySection } from './tray-section';
import type { BranchTray } from './use-branch-tray';

export const BUSY_LIST_NOTE = 'Hay una venta en curso. Parquéela (F8) o límpiela antes de recuperar otra — recuperar reemplaza el carrito.';

export interface ParkedSalesDialogProps {
  open: boolean;
  tickets: readonly SuspendedTicket[];
  cartBusy: boolean;
  onClose: () => void;
  onRecover: (ticket: SuspendedTicket) => void;
  onRequestDiscard: (ticket: SuspendedTicket) => void;
  /** The tray hook's fields, with the take the screen's own (it loads the sale). */
  bandeja: Omit<BranchTray, 'tomar'> & { tomar: (id: string) => Promise<void> };
}

/** The bag label of a parked sale, as the receipt printer prints it. */
export function bagLabelSlip(ticket: SuspendedTicket, now: Date): ReportSlip {
  const paid = parkedPaidUsd(ticket);
  return {
    title: 'VENTA APARTADA',
    rows: [
      { label: 'Fecha', value: formatShortDateTime(now) },
      ...(ticket.customer?.name ? [{ label: 'Cliente', value: ticket.customer.name }] : []),
      { label: 'Artículos', value: parkedItemCount(ticket.lines).toLocaleString('es-VE', { maximumFractionDigits: 3 }) },
      { label: 'Total', value: formatUsd(parkedTotalUsd(ticket.lines)) },
    ],
    secciones: [],
    code: { label: 'Referencia', value: ticket.docRef },
    notes: [paid > 0 ? `ATENCION: ya tiene ${formatUsd(paid)} cobrados.` : 'Sin cobros aplicados.', 'Recuperar en la caja con la referencia.'],
  };
}

export async function printBagLabel(ticket: SuspendedTicket): Promise<void> {
  const result = await printReportSlip(bagLabelSlip(ticket, new Date()));
  if (result.success) toast.success('Etiqueta enviada a la ticketera.');
  else toast.error(`No se pudo imprimir: ${result.message ?? ''}`, { duration: 8_000 });
}

export function ParkedSalesDialog({ open, tickets, cartBusy, onClose, onRecover, onRequestDiscard, bandeja }: ParkedSalesDialogProps) {
  const [search, setSearch] = useState('');
  const [now, setNow] = useState(() => Date.now());
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [leaving, setLeaving] = useState<SuspendedTicket | null>(null);
  const [taking, setTaking] = useState<string | null>(null);
  const { refrescar } = bandeja;

  useEffect(() => {
    if (!open) return;
    setSearch('');
    setNow(Date.now());
    refrescar();
  }, [open, refrescar]);

  const shown = useMemo(
    () => (search.trim() === '' ? tickets : tickets.filter((t) => matchesDocRef(t.docRef, search))),
    [tickets, search],
  );
  // The selection stays on the same sale while it is listed, else the first.
  const selected = shown.find((t) => t.id === selectedId) ?? shown[0] ?? null;
  const reason = selected ? leaveReason(selected, bandeja.online) : null;
  const charged = tickets.reduce((sum, t) => sum + Math.round(parkedPaidUsd(t) * 100), 0) / 100;

  const move = (step: number) => {
    if (shown.length === 0) return;
    const at = selected ? shown.indexOf(selected) : -1;
    setSelectedId(shown[Math.min(shown.length - 1, Math.max(0, at + step))]?.id ?? null);
  };
  const recover = (ticket: SuspendedTicket | null) => {
    if (!ticket || cartBusy) return;
    onRecover(ticket);
    onClose();
  };
  const take = async (id: string) => {
    setTaking(id);
    try {
      await bandeja.tomar(id);
    } finally {
      setTaking(null);
    }
  };

  return (
    <>
      <Dialog open={open && leaving === null} onClose={onClose} aria-labelledby="parqueadas-titulo" maxWidth="md" fullWidth>
        <DialogTitle id="parqueadas-titulo">Ventas parqueadas</DialogTitle>
        <DialogContent>
          {cartBusy && <Alert severity="warning" sx={{ mb: 1 }}>{BUSY_LIST_NOTE}</Alert>}
          {charged > 0 && (
            <Alert severity="info" sx={{ mb: 1 }}>
              {`Hay ${formatUsd(charged)} cobrado esperando en estas ventas. La caja no cierra hasta que se terminen o se devuelva el dinero.`}
            </Alert>
          )}
          <TextField
            autoFocus fullWidth margin="dense" label="Buscar por cédula o referencia" placeholder="V-12345678 · Sra camisa roja"
            value={search} onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
                e.preventDefault();
                move(e.key === 'ArrowDown' ? 1 : -1);
              } else if (e.key === 'Enter') {
                e.preventDefault();
                recover(selected);
              }
            }}
          />
          {shown.length === 0 ? (
            <Typography variant="body2" color="text.secondary" sx={{ my: 2 }}>
              {tickets.length === 0 ? 'No hay ventas parqueadas en esta caja.' : 'Ninguna parqueada coincide con la búsqueda.'}
            </Typography>
          ) : (
            <List aria-label="Ventas parqueadas de esta caja" dense>
              {shown.map((t) => {
                const paid = parkedPaidUsd(t);
                return (
                  <ListItemButton
                    key={t.id} selected={t.id === selected?.id} aria-label={t.docRef}
                    onClick={() => setSelectedId(t.id)} onDoubleClick={() => recover(t)}
                    sx={{ gap: 2, alignItems: 'center' }}
                  >
                    <Box sx={{ flex: 1, minWidth: 0 }}>
                      <Typography variant="subtitle2" component="div">
                        {t.docRef}
                        {isParkedOld(t.createdAt, now) && <Chip size="small" color="warning" label="Vieja" sx={{ ml: 1 }} />}
                        {t.context?.volvioDeLaBandeja && <Chip size="small" color="info" label="Volvió de la bandeja" sx={{ ml: 1 }} />}
                        {paid > 0 && <Chip size="small" color="success" label={`Cobrado ${formatUsd(paid)}`} sx={{ ml: 1 }} />}
                      </Typography>
                      <Typography variant="body2" color="text.secondary">
                        {[itemsText(parkedItemCount(t.lines)), t.customer?.name, ageText(t.createdAt, now)].filter(Boolean).join(' · ')}
                      </Typography>
                    </Box>
                    <Typography variant="subtitle2">{formatUsd(parkedTotalUsd(t.lines))}</Typography>
                    <Button size="small" onClick={(e) => {
                      e.stopPropagation();
                      void printBagLabel(t);
                    }}>Imprimir etiqueta para la bolsa</Button>
                    <Button size="small" color="error" onClick={(e) => {
                      e.stopPropagation();
                      onRequestDiscard(t);
                    }}>Descartar (requiere supervisor)</Button>
                  </ListItemButton>
                );
              })}
            </List>
          )}
          {reason && <Alert severity={reason.severity} sx={{ mt: 1 }}>{reason.text}</Alert>}
          <TraySection bandeja={bandeja} now={now} cartBusy={cartBusy} taking={taking} onTake={(id) => void take(id)} />
        </DialogContent>
        <DialogActions>
          <Button onClick={onClose}>Cerrar</Button>
          <Button disabled={!selected || reason !== null} onClick={() => setLeaving(selected)}>Dejar en espera para otra caja</Button>
          <Button variant="contained" disabled={!selected || cartBusy} onClick={() => recover(selected)}>Recuperar</Button>
        </DialogActions>
      </Dialog>
      <LeaveToTrayDialog
        ticket={leaving} horas={bandeja.horas} onCancel={() => setLeaving(null)}
        onConfirm={async (note) => {
          const done = leaving ? await bandeja.dejar(leaving, note) : false;
          if (done) setLeaving(null);
          return done;
        }}
      />
    </>
  );
}
