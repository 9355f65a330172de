// "Notas fiscales pendientes": the notes the office queued for this branch, each printed on
// the right printer (pending-note-print.ts decides), one at a time.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { toast } from 'sonner';
import { getHttpStatus, isNetworkError } from '../backend/errors';
import { countReturnsWithoutNote } from '../local-db/fiscal-journal';
import { formatShortDateTime, formatUsd } from '../model/formats';
import { fetchPendingNotes, type PendingNote } from './fiscal-notes-api';
import { openEmissionRecovery } from './methods/events';
import { printPendingNote, type PrintOutcome } from './pending-note-print';
import { isThermalNote, otherMachineOf } from './pending-notes';
import { loadFiscalPrinterSettings } from './settings';

export const PENDING_NOTES_TITLE = 'Notas fiscales pendientes';
export const NO_PENDING_NOTES = 'No hay notas pendientes por imprimir.';
export const SERVER_UNREACHABLE =
  'No se pudo consultar el servidor: las notas pendientes de imprimir se ven con conexión, y puede haber alguna.';

export interface PendingNotesView {
  port: string | null;
  pairedSerial: string | null;
  notes: PendingNote[];
  problem: string | null;
}

const unreachable = (error: unknown) => {
  const status = getHttpStatus(error);
  return isNetworkError(error) || status === undefined || status >= 500;
};

/** The port, the paired serial and the branch's notes; an unreachable back end gives an empty list and says why. */
export async function loadPendingNotesView(branchId: string): Promise<PendingNotesView> {
  const settings = await loadFiscalPrinterSettings().catch(() => null);
  const base = { port: settings?.port || null, pairedSerial: settings?.pairedFiscalSerial ?? null };
  try {
    return { ...base, notes: await fetchPendingNotes(branchId), problem: null };
  } catch (error) {
    if (!unreachable(error)) {
      return { ...base, notes: [], problem: error instanceof Error && error.message ? error.message : 'No se pudieron cargar las notas pendientes.' };
    }
    const waiting = await countReturnsWithoutNote().catch(() => 0);
    const more = waiting > 0
      ? ` Además, ${waiting} devolución(es) de esta caja esperan subir; su nota de crédito aparecerá aquí cuando suban.`
      : '';
    return { ...base, notes: [], problem: `${SERVER_UNREACHABLE}${more}` };
  }
}

function chipOf(note: PendingNote): string {
  if (isThermalNote(note)) return note.type === 'credit' ? 'Devolución no fiscal' : 'Cargo no fiscal';
  return note.type === 'credit' ? 'NC' : 'ND';
}

function show(outcome: PrintOutcome): void {
  const options = outcome.duration ? { duration: outcome.duration } : undefined;
  if (outcome.tone === 'success') toast.success(outcome.message, options);
  else if (outcome.tone === 'info') toast.info(outcome.message, options);
  else if (outcome.tone === 'warning') toast.warning(outcome.message, options);
  else toast.error(outcome.message, options);
}

export interface PendingFiscalNotesDialogProps {
  open: boolean;
  branchId: string | null;
  terminalId: string | null;
  terminalCode: string | null;
  onClose: () => void;
}

export function PendingFiscalNotesDialog({ open, branchId, terminalId, terminalCode, onClose }: PendingFiscalNotesDialogProps) {
  const titleId = useId();
  const [printing, setPrinting] = useState<string | null>(null);
  const [gone, setGone] = useState<ReadonlySet<string>>(new Set());
  const view = useQuery({
    queryKey: ['fiscal-notes', 'pending', branchId],
    queryFn: () => loadPendingNotesView(branchId ?? ''),
    enabled: open && !!branchId,
    networkMode: 'always',
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
  const data = view.data;
  const notes = (data?.notes ?? []).filter((n) => !gone.has(n.id));

  const refresh = () => {
    setGone(new Set());
    void view.refetch();
  };

  const print = async (note: PendingNote) => {
    if (!data) return;
    setPrinting(note.id);
    try {
      const outcome = await printPendingNote(note, { port: data.port, pairedSerial: data.pairedSerial, terminalId, terminalCode });
      show(outcome);
      if (outcome.leaves) setGone((before) => new Set([...before, note.id]));
      if (outcome.openRecovery) {
        onClose();
        openEmissionRecovery();
      }
    } finally {
      setPrinting(null);
    }
  };

  return (
    <Dialog open={open} onClose={onClose} maxWidth="sm" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>{PENDING_NOTES_TITLE}</DialogTitle>
      <DialogContent dividers>
        {view.isFetching ? (
          <Typography role="status">Buscando notas pendientes…</Typography>
        ) : view.isError ? (
          <Alert severity="error">{view.error instanceof Error ? view.error.message : 'No se pudieron cargar las notas pendientes.'}</Alert>
        ) : (
          <Stack spacing={1}>
            {data?.problem && <Alert severity="warning">{data.problem}</Alert>}
            {!data?.problem && notes.length === 0 && <Typography>{NO_PENDING_NOTES}</Typography>}
            {notes.map((note) => {
              const thermal = isThermalNote(note);
              const other = thermal ? null : otherMachineOf(note, data?.pairedSerial);
              return (
                <Box key={note.id} data-testid={`nota-${note.id}`} sx={{ border: 1, borderColor: 'divider', borderRadius: 1, p: 1.25, display: 'flex', gap: 1, alignItems: 'center' }}>
                  <Chip size="small" color={note.type === 'credit' ? 'warning' : 'info'} label={chipOf(note)} />
                  <Box sx={{ flex: 1, minWidth: 0 }}>
                    <Typography variant="body2">
                      {thermal ? 's/ comprobante no fiscal' : 's/ factura'} {note.affectedInvoiceNumber ?? ''} · {formatUsd(note.totalUsd)}
                    </Typography>
                    <Typography variant="caption" color="text.secondary">
                      {note.customerName || note.customerRif || 'Consumidor final'}{note.createdAt ? ` · ${formatShortDateTime(note.createdAt)}` : ''}
                    </Typography>
                  </Box>
                  {other ? (
                    <Chip size="small" variant="outlined" label={`Solo en máquina ${other}`} />
                  ) : (
                    <Button size="small" variant="contained" disabled={printing !== null} onClick={() => void print(note)}>
                      {printing === note.id ? 'Imprimiendo…' : 'Imprimir'}
                    </Button>
                  )}
                </Box>
              );
            })}
          </Stack>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={refresh} disabled={view.isFetching || printing !== null}>Refrescar</Button>
        <Button variant="contained" onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
