// "Cierre de lote del punto de venta": per integrated terminal, read its totals, compare
// them with the till's journal, reprint, and close (forced after a failed close). Closing
// waits for a reading and for every unresolved charge to be resolved. Wireless terminals get
// their transcribed-close card (or what `wireless` draws instead).
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import MenuItem from '@mui/material/MenuItem';
import Paper from '@mui/material/Paper';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { listOpenBatchGroups, listUnresolvedTerminalCharges } from '../local-db/card-journal';
import { findActiveLocalPaymentMethods } from '../local-db/payment-methods';
import { formatBs } from '../model/formats';
import { pinpadProviderKey, readPaymentServicesConfig } from '../providers/payment-services';
import { ProviderBrandMark } from '../providers/provider-brand-mark';
import { findProvider } from '../providers/registry';
import type { Acquirer, TerminalResult } from '../providers/types';
import {
  closeTerminalBatch, isTerminalNotRegistered, readBatchTotals, systemGroupOf, UNRESOLVED_CHARGES_ADVICE, unresolvedChargesTitle,
} from './card-batch';
import {
  closedElsewhereLine, comparisonLines, integratedTerminals, wirelessTerminals, type IntegratedTerminal, type WirelessTerminal,
} from './card-batch-view';
import { reprintLastVoucher, type FindProvider } from './card-charge';
import { useParkedMoney } from '../sales/use-parked-sales';
import { getTerminalPairing } from '../session/pairing-store';
import { readTerminalSettings } from './card-terminal-settings';
import { WirelessBatchCloseCard } from './wireless-close-card';

export const TITLE = 'Cierre de lote del punto de venta';
export const NO_TERMINALS = 'No hay puntos de venta configurados en esta sucursal: no hay lote que cerrar.';
export const READ_FIRST = 'Primero se leen los totales: cerrar sin haberlos leído deja el cuadre sin evidencia.';
const ACQUIRER_NAMES: Record<Acquirer, string> = { platco: 'Platco', consorcio: 'Consorcio' };

const queryKey = ['cierre-de-lote'] as const;

async function loadBatchDialog() {
  const [methods, groups, unresolved, settings, services] = await Promise.all([
    findActiveLocalPaymentMethods(), listOpenBatchGroups(), listUnresolvedTerminalCharges(), readTerminalSettings(), readPaymentServicesConfig(),
  ]);
  return {
    integrated: pinpadProviderKey(services) ? integratedTerminals(methods, groups) : [],
    wireless: wirelessTerminals(methods),
    unresolved: unresolved.length,
    acquirer: settings.batchAcquirer,
  };
}

export interface CardTerminalAdminDialogProps {
  open: boolean;
  onClose: () => void;
  findProvider?: FindProvider;
  /** The transcribed-close card of a wireless terminal. */
  wireless?: (terminal: WirelessTerminal) => ReactNode;
}

interface CardState {
  reading?: TerminalResult;
  closeFailure?: string;
}

const wirelessCard = (w: WirelessTerminal): ReactNode => <WirelessBatchCloseCard codigo={w.code} nombre={w.label} />;

export function CardTerminalAdminDialog({ open, onClose, findProvider: find = findProvider, wireless = wirelessCard }: CardTerminalAdminDialogProps) {
  const titleId = useId();
  const client = useQueryClient();
  const data = useQuery({ queryKey, queryFn: loadBatchDialog, enabled: open, networkMode: 'always', staleTime: 0, gcTime: 0 });
  const pairing = useQuery({ queryKey: ['cierre-de-lote', 'caja'], queryFn: async () => (await getTerminalPairing().catch(() => null))?.terminalId ?? null, enabled: open, networkMode: 'always' });
  const parkedCardUsd = useParkedMoney(pairing.data, open).data?.cardUsd ?? 0;
  const [acquirer, setAcquirer] = useState<Acquirer>('platco');
  const [states, setStates] = useState<Record<string, CardState>>({});
  const [busy, setBusy] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<IntegratedTerminal | null>(null);

  useEffect(() => {
    if (open) {
      setStates({});
      setConfirming(null);
    }
  }, [open]);
  useEffect(() => {
    if (data.data) setAcquirer(data.data.acquirer);
  }, [data.data]);

  const reload = () => client.invalidateQueries({ queryKey });
  const setState = (provider: string, next: CardState) => setStates((s) => ({ ...s, [provider]: next }));
  const context = (t: IntegratedTerminal) => ({ provider: t.provider, acquirer, methodCode: t.methodCode, system: t.groups });

  const run = async (t: IntegratedTerminal, work: () => Promise<void>) => {
    setBusy(t.provider);
    try {
      await work();
    } finally {
      setBusy(null);
    }
  };

  const read = (t: IntegratedTerminal) => run(t, async () => {
    const result = await readBatchTotals(context(t), find);
    setState(t.provider, { reading: result });
    if (!result.batchTotals) toast.warning(result.message, { duration: 8_000 });
  });

  const reprint = (t: IntegratedTerminal) => run(t, async () => {
    const result = await reprintLastVoucher(t.provider, find);
    if (result.approved) toast.success('Comprobante reimpreso en el punto de venta.', { duration: 10_000 });
    else toast.error(result.message, { duration: 10_000 });
  });

  const close = (t: IntegratedTerminal, forced: boolean) => run(t, async () => {
    const result = await closeTerminalBatch({ ...context(t), forced }, find);
    if (result.approved) {
      if (forced) toast.success('Lote cerrado a la fuerza. Revise con el banco las transacciones que quedaron sin confirmar.', { duration: 12_000 });
      else toast.success('Lote cerrado. A partir de ahora los cobros de ese lote ya no se anulan.', { duration: 5_000 });
      setState(t.provider, {});
      await reload();
    } else if (isTerminalNotRegistered(result)) {
      toast.info(`Esta terminal no opera ${ACQUIRER_NAMES[acquirer]}: no hay lote que cerrar ahí.`, { duration: 8_000 });
    } else {
      toast.error(`No se cerró el lote: ${result.message}`, { duration: 12_000 });
      if (!forced) setStates((s) => ({ ...s, [t.provider]: { ...s[t.provider], closeFailure: result.message } }));
    }
  });

  const loaded = data.data;
  const nothing = loaded && loaded.integrated.length === 0 && loaded.wireless.length === 0;

  return (
    <Dialog open={open} onClose={busy ? undefined : onClose} aria-labelledby={titleId} maxWidth="md" fullWidth>
      <DialogTitle id={titleId}>{TITLE}</DialogTitle>
      <DialogContent sx={{ display: 'grid', gap: 2 }}>
        {data.isPending && <CircularProgress size={24} />}
        {data.isError && <Alert severity="error">No se pudieron leer los cobros de esta caja: {String(data.error)}</Alert>}
        {nothing && <Alert severity="info">{NO_TERMINALS}</Alert>}
        {loaded && loaded.integrated.length > 0 && (
          <>
            {loaded.unresolved > 0 && (
              <Alert severity="error">
                <AlertTitle>{unresolvedChargesTitle(loaded.unresolved)}</AlertTitle>
                {UNRESOLVED_CHARGES_ADVICE}
                {parkedCardUsd > 0 && ` De esos, $${parkedCardUsd.toFixed(2)} están esperando en una venta parqueada. Recupérela con Shift+F8 y termínela, o devuelva el cobro desde la venta: no la anule desde el listado de cobros.`}
              </Alert>
            )}
            <TextField
              select size="small" label="Red adquirente" value={acquirer} sx={{ maxWidth: 240, mt: 1 }} disabled={busy !== null}
              onChange={(e) => { setAcquirer(e.target.value as Acquirer); setStates({}); }}
            >
              <MenuItem value="platco">Platco</MenuItem>
              <MenuItem value="consorcio">Consorcio</MenuItem>
            </TextField>
            {loaded.integrated.map((t) => (
              <TerminalCard
                key={t.provider} terminal={t} state={states[t.provider] ?? {}} busy={busy === t.provider} locked={busy !== null && busy !== t.provider}
                unresolved={loaded.unresolved} onRead={() => void read(t)} onReprint={() => void reprint(t)}
                onClose={() => setConfirming(t)} onForce={() => void close(t, true)}
              />
            ))}
            <Typography variant="caption" color="text.secondary">
              La cantidad de transacciones del equipo cuenta las anulaciones, pero el monto va neto: lo que tiene que cuadrar es el monto.
            </Typography>
            <Typography variant="caption" color="text.secondary">
              Si la terminal no está afiliada a la red elegida responde "Terminal no Registrado". No es una falla: por esa red no hay nada que cerrar.
            </Typography>
          </>
        )}
        {loaded && loaded.wireless.length > 0 && wireless && (
          <>
            <Typography variant="subtitle1">Puntos inalámbricos</Typography>
            {loaded.wireless.map((w) => <Box key={w.code}>{wireless(w)}</Box>)}
          </>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={() => void reload()} disabled={busy !== null}>Actualizar</Button>
        <Button onClick={onClose} disabled={busy !== null}>Cerrar</Button>
      </DialogActions>
      <ConfirmClose
        terminal={confirming} reading={confirming ? states[confirming.provider]?.reading : undefined}
        onBack={() => setConfirming(null)}
        onConfirm={() => { const t = confirming; setConfirming(null); if (t) void close(t, false); }}
      />
    </Dialog>
  );
}

interface TerminalCardProps {
  terminal: IntegratedTerminal;
  state: CardState;
  busy: boolean;
  locked: boolean;
  unresolved: number;
  onRead: () => void;
  onReprint: () => void;
  onClose: () => void;
  onForce: () => void;
}

function TerminalCard({ terminal, state, busy, locked, unresolved, onRead, onReprint, onClose, onForce }: TerminalCardProps) {
  const [showVoucher, setShowVoucher] = useState(false);
  const { reading, closeFailure } = state;
  const totals = reading?.batchTotals ?? null;
  const readBatch = totals?.batch ?? null;
  const system = systemGroupOf(terminal.groups, readBatch ?? terminal.groups[0]?.batch ?? '');
  const elsewhere = readBatch ? closedElsewhereLine(terminal.groups, readBatch) : null;
  const disabled = busy || locked;
  return (
    <Paper variant="outlined" sx={{ p: 2, display: 'grid', gap: 1.5 }} data-testid={`lote-${terminal.provider}`}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Typography variant="h6" sx={{ flex: 1 }}>{terminal.label}</Typography>
        <ProviderBrandMark providerKey={terminal.provider} size="small" />
      </Box>
      <Box sx={{ display: 'flex', gap: 1, flexWrap: 'wrap' }}>
        {terminal.groups.map((g) => (
          <Chip key={g.batch} size="small" color={g.batch === readBatch ? 'primary' : 'default'} label={`lote ${g.batch || '—'} · ${formatBs(g.totalBs)}`} />
        ))}
      </Box>
      <Box sx={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 2 }}>
        <Box>
          <Typography variant="overline">
            Sistema{readBatch ? ` · lote ${readBatch}` : ''} ({system.count} {system.count === 1 ? 'cobro' : 'cobros'})
          </Typography>
          <Typography variant="h6">{formatBs(system.totalBs)}</Typography>
          <Typography variant="body2" color="text.secondary">débito {formatBs(system.debitBs)} · crédito {formatBs(system.creditBs)}</Typography>
        </Box>
        {totals && (
          <Box>
            <Typography variant="overline">Equipo{totals.terminal ? ` (${totals.terminal})` : ''}{totals.batch ? ` · lote ${totals.batch}` : ''}</Typography>
            <Typography variant="h6">{formatBs(totals.totalBs ?? 0)}</Typography>
            <Typography variant="body2" color="text.secondary">débito {formatBs(totals.debitBs ?? 0)} · crédito {formatBs(totals.creditBs ?? 0)}</Typography>
          </Box>
        )}
      </Box>
      {elsewhere && <Alert severity="info">{elsewhere.text}</Alert>}
      {totals && comparisonLines(system, totals).map((line) => (
        <Alert key={line.text} severity={line.severity}>
          {line.title && <AlertTitle>{line.title}</AlertTitle>}
          {line.text}
        </Alert>
      ))}
      {reading && !totals && <Alert severity={isTerminalNotRegistered(reading) ? 'info' : 'warning'}>{reading.message}</Alert>}
      {totals?.verifierCode && (
        <Typography variant="body2">Código verificador: {totals.verifierCode} — es lo que pide el banco ante un reclamo sobre este lote.</Typography>
      )}
      {reading?.voucher && (
        <Box>
          <Button size="small" onClick={() => setShowVoucher((v) => !v)}>{showVoucher ? 'Ocultar comprobante' : 'Ver comprobante'}</Button>
          {showVoucher && <Box component="pre" sx={{ fontSize: 12, m: 0 }}>{reading.voucher}</Box>}
        </Box>
      )}
      {closeFailure !== undefined && (
        <Alert severity="warning" action={<Button color="inherit" size="small" disabled={disabled} onClick={onForce}>Forzar el cierre del lote</Button>}>
          <AlertTitle>El cierre normal no salió</AlertTitle>
          {closeFailure} Si el equipo no logra confirmar el lote con el adquirente, se puede forzar el cierre: el lote se cierra del lado del equipo y las transacciones que quedaron sin confirmar se resuelven después con el banco. Antes de forzar, conviene reintentar el cierre normal con la conexión restablecida.
        </Alert>
      )}
      {!reading && <Typography variant="body2" color="text.secondary">{READ_FIRST}</Typography>}
      <Box sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
        <Button variant="outlined" disabled={disabled} onClick={onRead}>{reading ? 'Volver a leer' : 'Leer totales del equipo'}</Button>
        <Button disabled={disabled} onClick={onReprint}>Reimprimir último comprobante</Button>
        <Button variant="contained" disabled={disabled || !reading || unresolved > 0} onClick={onClose}>Cerrar lote</Button>
        {busy && <CircularProgress size={20} />}
      </Box>
    </Paper>
  );
}

function ConfirmClose({ terminal, reading, onBack, onConfirm }: {
  terminal: IntegratedTerminal | null; reading: TerminalResult | undefined; onBack: () => void; onConfirm: () => void;
}) {
  const totals = reading?.batchTotals;
  const system = terminal ? systemGroupOf(terminal.groups, totals?.batch ?? '') : null;
  return (
    <Dialog open={terminal !== null} onClose={onBack}>
      <DialogTitle>¿Cerrar el lote?</DialogTitle>
      <DialogContent>
        <DialogContentText>
          El equipo pone sus contadores en cero y arranca un lote nuevo. Los cobros del lote que se cierra ya no se pueden anular desde el sistema: una devolución pasa a gestionarse con el banco.
        </DialogContentText>
        {totals && system && <DialogContentText sx={{ mt: 1 }}>Equipo {formatBs(totals.totalBs ?? 0)} · sistema {formatBs(system.totalBs)}</DialogContentText>}
      </DialogContent>
      <DialogActions>
        <Button onClick={onBack}>Volver</Button>
        <Button variant="contained" onClick={onConfirm}>Cerrar lote</Button>
      </DialogActions>
    </Dialog>
  );
}
