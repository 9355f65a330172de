// "Ventas por facturar": the sales still without a fiscal document (queued here, or held by
// the server), to invoice later or void whole, and the failed local emissions that block
// the Z close, to set aside. One invoice at a time.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { toast } from 'sonner';
import { cashSessionKeys } from '../cash/shift-keys';
import { listPendingEmissions, type EmissionRow } from '../local-db/emission-journal';
import { formatBs, formatUsd } from '../model/formats';
import { methodsAVoidCannotReturn } from '../model/void-step';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import {
  fetchPendingFiscalSales, invoiceLater, knownFiscalDocument, listQueuedSalesWithoutDocument, saleLabel, setFailedEmissionAside,
  type QueuedSaleWithoutDocument, type ServerSale,
} from './deferred-invoice';
import { voidPostedTicket, voidQueuedSale, voidWaitingText } from './sale-voids';
import { loadFiscalPrinterSettings } from './settings';

export interface SalesToInvoiceDialogProps {
  open: boolean;
  branchId: string | null;
  onClose: () => void;
  terminalId?: string | null;
  terminalCode?: string | null;
  /** The signed-in cashier, who asks the supervisor for a void. */
  cashierId?: string | null;
}

export const SERVER_UNREACHABLE =
  'No se pudo consultar el servidor: las ventas por facturar se ven con conexión. Lo que esta caja imprimió y falta registrar sube solo cuando vuelva.';
export const NOTHING_TO_INVOICE = 'No hay ventas pendientes por facturar.';
const MIN_REASON = 5;

interface Lists {
  port: string | null;
  server: ServerSale[];
  serverFailed: boolean;
  queued: QueuedSaleWithoutDocument[];
  emissions: EmissionRow[];
}

async function readLists(branchId: string | null): Promise<Lists> {
  const [settings, server, queued, emissions] = await Promise.all([
    loadFiscalPrinterSettings().catch(() => null),
    branchId ? fetchPendingFiscalSales(branchId).then((s) => ({ ok: true as const, s }), () => ({ ok: false as const, s: [] as ServerSale[] })) : { ok: false as const, s: [] },
    listQueuedSalesWithoutDocument(),
    listPendingEmissions(),
  ]);
  const known = await Promise.all(server.s.map((s) => knownFiscalDocument(s.id)));
  return { port: settings?.port || null, server: server.s.filter((_, i) => known[i] === null), serverFailed: !server.ok, queued, emissions };
}

const listsKey = (branchId: string | null) => ['ventas-por-facturar', branchId] as const;

type VoidTarget = { kind: 'cola'; sale: QueuedSaleWithoutDocument } | { kind: 'servidor'; sale: ServerSale };

const timeOf = (iso: string | null) => {
  const at = iso ? new Date(iso.includes('T') || iso.endsWith('Z') ? iso : `${iso.replace(' ', 'T')}Z`) : null;
  return at && Number.isFinite(at.getTime()) ? at.toLocaleString('es-VE', { dateStyle: 'short', timeStyle: 'short' }) : '';
};

export function SalesToInvoiceDialog({ open, branchId, onClose, terminalId = null, terminalCode = null, cashierId = null }: SalesToInvoiceDialogProps) {
  const queryClient = useQueryClient();
  const lists = useQuery({ queryKey: listsKey(branchId), queryFn: () => readLists(branchId), enabled: open, networkMode: 'always', staleTime: 0, gcTime: 0 });
  const [invoicing, setInvoicing] = useState<string | null>(null);
  const [gone, setGone] = useState<Set<string>>(new Set());
  const [target, setTarget] = useState<VoidTarget | null>(null);
  const [reason, setReason] = useState('');
  const [asking, setAsking] = useState(false);
  const [voiding, setVoiding] = useState(false);

  const refresh = () => {
    setGone(new Set());
    void lists.refetch();
  };
  const drop = (id: string) => setGone((g) => new Set(g).add(id));

  const facturar = async (sale: ServerSale) => {
    if (invoicing || !branchId) return;
    setInvoicing(sale.id);
    try {
      const outcome = await invoiceLater(sale, { branchId, terminalCode });
      toast[outcome.severity](outcome.message, { duration: outcome.severity === 'success' ? 6_000 : 12_000 });
      if (outcome.quitar) drop(sale.id);
      if (outcome.refrescar) refresh();
    } catch (failure) {
      toast.error(`No se pudo facturar: ${failure instanceof Error ? failure.message : String(failure)}`);
    } finally {
      setInvoicing(null);
    }
  };

  const askVoid = (t: VoidTarget) => {
    const methods = t.kind === 'cola' ? t.sale.metodos : t.sale.payments.map((p) => p.paymentMethod);
    const refusal = methodsAVoidCannotReturn(methods);
    if (refusal) return void toast.error(refusal, { duration: 10_000 });
    setReason('');
    setTarget(t);
  };

  const label = target ? saleLabel(target.kind === 'cola' ? { provisionalNumber: target.sale.provisionalNumber } : target.sale) : '';

  const runVoid = async (authorizedBy: string) => {
    if (!target) return;
    setVoiding(true);
    const why = reason.trim();
    try {
      if (target.kind === 'cola') {
        const result = await voidQueuedSale({
          clientUuid: target.sale.clientUuid, provisionalNumber: target.sale.provisionalNumber, branchId, reason: why, autorizadoPor: authorizedBy,
          alEsperar: (porque) => toast.loading(voidWaitingText[porque], { id: 'anular-esperando' }),
        });
        toast.dismiss('anular-esperando');
        if (result.resultado === 'no-se-puede') return void toast.error(result.motivo, { duration: 10_000 });
        toast.success(result.resultado === 'anulada'
          ? `Venta #${result.ticketNumber ?? ''} anulada: la mercancía volvió al inventario.`
          : `Venta ${target.sale.provisionalNumber ?? ''} descartada antes de llegar al servidor: la mercancía volvió al inventario.`);
        drop(target.sale.clientUuid);
      } else {
        const result = await voidPostedTicket({
          ticketId: target.sale.id, clientUuid: target.sale.clientUuid, terminalId, reason: why, autorizadoPor: authorizedBy,
        });
        if (!result.anulada) return void toast.error(`No se pudo anular: ${result.motivo}`, { duration: 10_000 });
        toast.success(`Venta ${label} anulada: la mercancía volvió al inventario.`);
        if (result.avisoGaveta) toast.warning(result.avisoGaveta, { duration: 10_000 });
        drop(target.sale.id);
      }
      void queryClient.invalidateQueries({ queryKey: cashSessionKeys.all });
      setTarget(null);
    } catch (failure) {
      toast.dismiss('anular-esperando');
      toast.error(`No se pudo anular: ${failure instanceof Error ? failure.message : String(failure)}`, { duration: 10_000 });
    } finally {
      setVoiding(false);
    }
  };

  const descartar = async (row: EmissionRow) => {
    try {
      toast.success(await setFailedEmissionAside(row.client_uuid));
      drop(row.client_uuid);
    } catch (failure) {
      toast.error(failure instanceof Error ? failure.message : String(failure));
    }
  };

  const data = lists.data;
  const queued = (data?.queued ?? []).filter((s) => !gone.has(s.clientUuid));
  const server = (data?.server ?? []).filter((s) => !gone.has(s.id));
  const emissions = (data?.emissions ?? []).filter((e) => !gone.has(e.client_uuid));
  const nothingElse = queued.length === 0 && emissions.length === 0;
  const empty = nothingElse && server.length === 0;

  return (
    <>
      <Dialog open={open} onClose={onClose} maxWidth="sm" fullWidth aria-labelledby="ventas-por-facturar">
        <DialogTitle id="ventas-por-facturar">Ventas por facturar</DialogTitle>
        <DialogContent dividers>
          {lists.isError && <Alert severity="error">No se pudieron cargar las ventas por facturar.</Alert>}
          {data?.serverFailed && <Alert severity={nothingElse ? 'error' : 'warning'} sx={{ mb: 1 }}>{SERVER_UNREACHABLE}</Alert>}
          {data && empty && !data.serverFailed && <Alert severity="info">{NOTHING_TO_INVOICE}</Alert>}
          {queued.length > 0 && (
            <Section title="En la cola de esta caja" caption="Ventas sin documento fiscal que todavía no subieron. Se facturan cuando suban; si el cliente las reversa enteras, se anulan acá.">
              {queued.map((s) => (
                <Row key={s.clientUuid} label={`Venta ${s.provisionalNumber ?? 'Sin número'}`} lines={[s.provisionalNumber ?? 'Sin número', formatUsd(s.totalUsd), s.cliente ?? 'Consumidor final', timeOf(s.createdAt)]}>
                  <Button size="small" color="error" onClick={() => askVoid({ kind: 'cola', sale: s })}>Anular</Button>
                </Row>
              ))}
            </Section>
          )}
          {server.length > 0 && (
            <Section title="En el servidor">
              {server.map((s) => (
                <Row
                  key={s.id}
                  label={`Venta ${saleLabel(s)}`}
                  lines={[saleLabel(s), formatUsd(s.totalUsd), formatBs(s.totalBs), s.customer?.fullName || 'Consumidor final', timeOf(s.createdAt)]}
                >
                  <Button size="small" color="error" disabled={invoicing !== null} onClick={() => askVoid({ kind: 'servidor', sale: s })}>Anular</Button>
                  <Button size="small" variant="contained" disabled={invoicing !== null || !data?.port} onClick={() => void facturar(s)}>
                    {invoicing === s.id ? 'Facturando…' : 'Facturar'}
                  </Button>
                </Row>
              ))}
              {data && !data.port && <Alert severity="warning">No hay puerto de impresora fiscal configurado.</Alert>}
            </Section>
          )}
          {emissions.length > 0 && (
            <Section title="Emisiones locales sin registrar" caption="Emisiones que fallaron en este equipo y bloquean el cierre Z. Si la factura ya salió en la máquina, descártela; si no, reintente cuando la impresora esté OK.">
              {emissions.map((e) => (
                <Row key={e.client_uuid} label={`Emisión ${e.method_key}`} lines={[e.method_key, `${e.attempts} intento(s)`, e.last_error || 'Falló la emisión']}>
                  <Button size="small" onClick={() => void descartar(e)}>Descartar</Button>
                </Row>
              ))}
            </Section>
          )}
        </DialogContent>
        <DialogActions>
          <Button onClick={refresh} disabled={lists.isFetching || invoicing !== null}>Refrescar</Button>
          <Button variant="contained" onClick={onClose}>Cerrar</Button>
        </DialogActions>
      </Dialog>
      <Dialog open={target !== null && !asking} onClose={() => !voiding && setTarget(null)} maxWidth="xs" fullWidth aria-labelledby="anular-venta">
        <DialogTitle id="anular-venta">{`Anular la venta ${label}`}</DialogTitle>
        <DialogContent>
          <Typography variant="body2" sx={{ mb: 1 }}>
            Se reversa completa: la mercancía vuelve al inventario y el dinero sale de la gaveta de este turno, por los mismos medios con que se cobró.
          </Typography>
          {target?.kind === 'servidor' && (
            <Typography variant="body2" sx={{ mb: 1 }}>
              Si el cliente devuelve sólo una parte, no la anule: toque «Facturar» y después haga la devolución, que sale con su nota de crédito.
            </Typography>
          )}
          <TextField
            label="Motivo de la anulación" placeholder="Mínimo 5 caracteres" value={reason} onChange={(e) => setReason(e.target.value)} fullWidth size="small" autoFocus
            error={reason !== '' && reason.trim().length < MIN_REASON}
            helperText={reason !== '' && reason.trim().length < MIN_REASON ? 'El «Motivo de la anulación» lleva al menos 5 caracteres.' : ' '}
          />
        </DialogContent>
        <DialogActions>
          <Button onClick={() => setTarget(null)} disabled={voiding}>Cancelar</Button>
          <Button color="error" variant="contained" disabled={reason.trim().length < MIN_REASON || voiding} onClick={() => setAsking(true)}>Anular la venta</Button>
        </DialogActions>
      </Dialog>
      <AuthorizationDialogFor
        open={asking}
        cashierId={cashierId}
        reason={`anular la venta ${label}`}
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

function Section({ title, caption, children }: { title: string; caption?: string; children: React.ReactNode }) {
  return (
    <Box component="section" aria-label={title} sx={{ mb: 2 }}>
      <Typography variant="subtitle2">{title}</Typography>
      {caption && <Typography variant="caption" color="text.secondary">{caption}</Typography>}
      <Stack spacing={1} sx={{ mt: 1 }}>{children}</Stack>
    </Box>
  );
}

function Row({ label, lines, children }: { label: string; lines: string[]; children: React.ReactNode }) {
  return (
    <Stack role="group" aria-label={label} direction="row" spacing={1} alignItems="center" sx={{ p: 1, border: 1, borderColor: 'divider', borderRadius: 1 }}>
      <Box sx={{ flex: 1, minWidth: 0 }}>
        <Typography variant="body2" fontWeight={600}>{lines[0]}</Typography>
        <Typography variant="caption" color="text.secondary">{lines.slice(1).filter(Boolean).join(' · ')}</Typography>
      </Box>
      {children}
    </Stack>
  );
}
