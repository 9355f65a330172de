// The finished ticket: its number (or the provisional one while the sale waits in the
// upload queue), whether it reached the server, the document handed over, the totals, the
// lots to hand out, and the void of the sale while no fiscal document was printed.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { cashSessionKeys } from '../cash/shift-keys';
import { voidPostedTicket, voidQueuedSale, voidWaitingText } from '../fiscal/sale-voids';
import { Iconify } from '../kit/icons/iconify';
import { formatUsd, formatUsdAsBs, formatBs } from '../model/formats';
import { voidRuleMessages } from '../model/void-step';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import { useConnectivity } from '../sync/connectivity';
import type { FinishedTicket } from './checkout-run';
import { TicketLotsDialog } from './lots-dialog';
import { useQueuedSaleStatus } from './use-queued-sale-status';


export interface TicketDialogProps {
  open: boolean;
  ticket: FinishedTicket | null;
  exchangeRate: number | null;
  onClose: () => void;
  /** The till the ticket was taken at, and the signed-in cashier who asks the supervisor. */
  till: { branchId: string | null; terminalId: string | null; cashierId: string | null };
  /** The branch charges IGTF, and its rate (0.03 for 3 %). */
  igtf?: { charges: boolean; rate: number };
}

const MIN_REASON = 5;
const WAITING_TOAST_ID = 'anular-esperando';
const IGTF_SHOWN_FROM_USD = 0.004;

export function documentChip(t: FinishedTicket): { text: string; warning: boolean } {
  if (!t.documentNumber) return { text: 'Pendiente de emisión de documento fiscal', warning: true };
  if (t.controlNumber) return { text: `Factura de contingencia ${t.documentNumber} · control ${t.controlNumber}`, warning: false };
  if (t.facturaTermica) return { text: `Comprobante no fiscal Nº ${t.documentNumber} (ticketera)`, warning: false };
  return { text: `Factura fiscal Nº ${t.documentNumber}`, warning: false };
}

const percent = (rate: number) => `${String(Math.round(rate * 10000) / 100).replace('.', ',')}%`;

export function TicketDialog({ open, ticket, exchangeRate, onClose, till, igtf }: TicketDialogProps) {
  const queryClient = useQueryClient();
  const { online } = useConnectivity();
  const queued = ticket?.isPending === true;
  const status = useQueuedSaleStatus(open && queued, ticket);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [lotsOpen, setLotsOpen] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [reason, setReason] = useState('');
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    setRefusal(null);
    setLotsOpen(false);
    setFormOpen(false);
    setReason('');
    setAsking(false);
  }, [ticket?.id]);

  if (!ticket) return null;
  const number = ticket.ticketNumber ?? (status.subio ? status.ticketNumber : null);
  const label = number ? `#${number}` : ticket.provisionalNumber;
  const onServer = !queued || status.subio;
  const doc = documentChip(ticket);
  const showIgtf = Boolean(igtf?.charges) || ticket.igtfAmountUsd > IGTF_SHOWN_FROM_USD;
  const saleKey = ticket.clientUuid || ticket.id;

  const refreshAfterVoid = () => {
    void queryClient.invalidateQueries({ queryKey: ['catalog-browse'] });
    void queryClient.invalidateQueries({ queryKey: cashSessionKeys.all });
  };
  const refuse = (text: string) => {
    setRefusal(text);
    toast.error(text, { duration: 10_000 });
  };

  const runVoid = async (authorizedBy: string) => {
    const why = reason.trim();
    setBusy(true);
    try {
      if (queued) {
        toast.loading('Anulando la venta…', { id: WAITING_TOAST_ID });
        try {
          const result = await voidQueuedSale({
            clientUuid: saleKey, provisionalNumber: ticket.provisionalNumber, branchId: till.branchId, reason: why, autorizadoPor: authorizedBy,
            alEsperar: (porque) => toast.loading(voidWaitingText[porque], { id: WAITING_TOAST_ID }),
          });
          toast.dismiss(WAITING_TOAST_ID);
          if (result.resultado === 'no-se-puede') return refuse(result.motivo);
          refreshAfterVoid();
          toast.success(result.resultado === 'anulada'
            ? `Ticket #${result.ticketNumber ?? ''} anulado en el servidor.`
            : 'Venta descartada antes de llegar al servidor. Stock restituido.');
          onClose();
        } catch (failure) {
          toast.dismiss(WAITING_TOAST_ID);
          refuse(`No se pudo anular: ${failure instanceof Error ? failure.message : String(failure)}`);
        }
        return;
      }
      const result = await voidPostedTicket({
        ticketId: ticket.id, clientUuid: ticket.clientUuid ?? null, terminalId: till.terminalId, reason: why, autorizadoPor: authorizedBy,
      });
      if (!result.anulada) return refuse(result.motivo);
      refreshAfterVoid();
      toast.success(`Ticket #${number ?? ticket.provisionalNumber} anulado.`);
      if (result.avisoGaveta) toast.warning(result.avisoGaveta, { duration: 10_000 });
      onClose();
    } finally {
      setBusy(false);
    }
  };

  const ask = () => {
    if (queued || online) return setAsking(true);
    refuse(voidRuleMessages.subidaSinRed);
  };

  const note = refusal ? { tone: 'warning' as const, text: refusal }
    : ticket.documentNumber ? { tone: 'info' as const, text: 'Con la factura impresa no se anula: se reversa con una devolución, que emite la nota de crédito.' }
    : !online && onServer ? { tone: 'info' as const, text: voidRuleMessages.subidaSinRed }
    : null;

  return (
    <>
      <Dialog open={open} onClose={onClose} maxWidth="xs" fullWidth aria-labelledby="ticket-terminado">
        <DialogContent>
          <Stack spacing={1.5} alignItems="center" sx={{ textAlign: 'center' }}>
            <Iconify icon="solar:check-circle-bold" width={56} sx={{ color: 'success.main' }} />
            <Typography id="ticket-terminado" variant="h5">{number ? `Ticket #${number}` : ticket.provisionalNumber}</Typography>
            <StateLine ticket={ticket} queued={queued} subio={status.subio} number={number} />
            <Chip label={doc.text} color={doc.warning ? 'warning' : 'default'} variant={doc.warning ? 'filled' : 'outlined'} />
            <Box sx={{ width: '100%' }}>
              <Typography variant="overline" color="text.secondary">Total cobrado</Typography>
              <Typography variant="h4">{formatUsd(ticket.totalUsd)}</Typography>
              <Typography color="text.secondary">
                {ticket.totalBs !== null ? formatBs(ticket.totalBs) : formatUsdAsBs(ticket.totalUsd, exchangeRate)}
              </Typography>
            </Box>
            <Stack sx={{ width: '100%' }} spacing={0.5}>
              <Figure label="IVA" value={formatUsd(ticket.vatAmountUsd)} />
              {showIgtf && <Figure label={`IGTF (${percent(igtf?.rate ?? 0.03)})`} value={formatUsd(ticket.igtfAmountUsd)} />}
              <Figure label="Cambio" value={formatUsd(ticket.changeUsd)} strong={ticket.changeUsd > 0} />
            </Stack>
            {note && <Alert severity={note.tone} sx={{ width: '100%', textAlign: 'left' }}>{note.text}</Alert>}
            {formOpen && (
              <Stack spacing={1} sx={{ width: '100%', textAlign: 'left' }}>
                <Typography variant="body2">La anulación reversará stock y movimientos de caja. Indica el motivo.</Typography>
                <TextField label="Motivo (mín. 5 caracteres)" value={reason} onChange={(e) => setReason(e.target.value)} autoFocus fullWidth size="small" />
                <Stack direction="row" spacing={1} justifyContent="flex-end">
                  <Button onClick={() => { setFormOpen(false); setReason(''); }}>Cancelar</Button>
                  <Button variant="contained" color="error" disabled={reason.trim().length < MIN_REASON || busy} onClick={ask}>Continuar con PIN</Button>
                </Stack>
              </Stack>
            )}
          </Stack>
        </DialogContent>
        <DialogActions>
          {ticket.lines.length > 0 && !formOpen && <Button onClick={() => setLotsOpen(true)}>Lotes a entregar</Button>}
          {!ticket.documentNumber && !formOpen && <Button color="error" onClick={() => setFormOpen(true)}>Anular</Button>}
          <Button variant="contained" onClick={onClose} autoFocus>Continuar</Button>
        </DialogActions>
      </Dialog>
      <TicketLotsDialog
        open={lotsOpen} ticketId={ticket.id} lines={ticket.lines} checkoutPlan={ticket.entregasDeLaCopia} onServer={onServer}
        onClose={() => setLotsOpen(false)}
      />
      <AuthorizationDialogFor
        open={asking}
        cashierId={till.cashierId}
        reason={`anular ticket ${label}`}
        requiredPermission="pos.void"
        onCancel={() => setAsking(false)}
        onSuccess={(authorizedBy) => {
          setAsking(false);
          void runVoid(authorizedBy);
        }}
      />
    </>
  );
}

function StateLine({ ticket, queued, subio, number }: { ticket: FinishedTicket; queued: boolean; subio: boolean; number: string | null }) {
  if (!queued) {
    return <Typography color="success.main">{`Procesado correctamente${ticket.provisionalNumber ? ` · Ref ${ticket.provisionalNumber}` : ''}`}</Typography>;
  }
  const [chip, color, text] = subio
    ? (['GUARDADA', 'success', `Ya está en el servidor · Ticket #${number ?? ''}`] as const)
    : ticket.enSegundoPlano
      ? (['GUARDANDO', 'info', 'Guardando… se sube en segundo plano'] as const)
      : (['OFFLINE', 'warning', 'Se sincronizará al volver la conexión'] as const);
  return (
    <Stack direction="row" spacing={1} alignItems="center">
      <Chip size="small" color={color} label={chip} />
      <Typography variant="body2" color="text.secondary">{text}</Typography>
    </Stack>
  );
}

function Figure({ label, value, strong = false }: { label: string; value: string; strong?: boolean }) {
  return (
    <Stack direction="row" justifyContent="space-between">
      <Typography variant="body2" color="text.secondary">{label}</Typography>
      <Typography variant="body2" sx={strong ? { fontWeight: 700, color: 'success.main' } : undefined}>{value}</Typography>
    </Stack>
  );
}
