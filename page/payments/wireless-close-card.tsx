// The card of one wireless terminal in the batch dialog: the cashier copies the close
// printout, compares it with what the branch charged, and saves it on the server or,
// without a connection, in the till (it goes up later and the server compares it then).
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import CardActions from '@mui/material/CardActions';
import CardContent from '@mui/material/CardContent';
import Chip from '@mui/material/Chip';
import InputAdornment from '@mui/material/InputAdornment';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { toast } from 'sonner';
import { isRetryableBackendError } from '../backend/errors';
import { formatBs } from '../model/formats';
import { readCachedUser } from '../session/session-user';
import type { PaymentMethod } from './payment-method';
import {
  compareTranscribedClose, fetchWirelessBatchSummary, isWirelessTerminal, saveWirelessClose, validateTranscribedClose,
  type TranscribedCloseField, type TranscribedCloseForm,
} from './wireless-close';
import { WirelessCloseComparison, type ShownComparison } from './wireless-close-comparison';

export const WIRELESS_CHIP = 'Inalámbrico · se cierra en el aparato';
export const WIRELESS_INSTRUCTION = 'Cierre el lote en el aparato y copie lo que imprime el comprobante del cierre.';
export const OFFLINE_TITLE = 'Sin conexión con el servidor';
export const OFFLINE_TEXT =
  'No se puede comparar ahora con lo cobrado en todas las cajas. Guarde el cierre en la caja: sube con lo demás y el servidor lo compara al llegar. El turno se puede cerrar igual.';

export const savedInTillText = (lote: string) =>
  `El lote ${lote} quedó guardado en la caja. Se compara con el sistema cuando suba; la diferencia, si la hay, se ve en el administrativo, en Control de caja › «Cierres de lote».`;

const EMPTY_FORM: TranscribedCloseForm = { lote: '', cantidad: '', debitoBs: '', creditoBs: '' };
const LONG_TOAST_MS = 10_000;
const CLOSED_TOAST_MS = 8_000;

type Phase =
  | { kind: 'editing' }
  | { kind: 'compared'; shown: ShownComparison }
  | { kind: 'offline' }
  | { kind: 'closed'; lote: string; shown: ShownComparison }
  | { kind: 'saved-in-till'; lote: string };

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

const FIELDS: { field: TranscribedCloseField; label: string; maxLength?: number; amount?: boolean }[] = [
  { field: 'lote', label: 'Número de lote', maxLength: 10 },
  { field: 'cantidad', label: 'Cantidad de transacciones', maxLength: 6 },
  { field: 'debitoBs', label: 'Total de débito (Bs)', amount: true },
  { field: 'creditoBs', label: 'Total de crédito (Bs)', amount: true },
];

export interface WirelessBatchCloseCardProps {
  /** The terminal's payment-method code. */
  codigo: string;
  /** Its label. */
  nombre: string;
}

export function WirelessBatchCloseCard({ codigo, nombre }: WirelessBatchCloseCardProps) {
  const [form, setForm] = useState<TranscribedCloseForm>(EMPTY_FORM);
  const [formId, setFormId] = useState(() => crypto.randomUUID());
  const [phase, setPhase] = useState<Phase>({ kind: 'editing' });
  const [warning, setWarning] = useState<{ field: TranscribedCloseField; message: string } | null>(null);
  const [busy, setBusy] = useState(false);

  const locked = busy || phase.kind !== 'editing';
  const done = phase.kind === 'closed' || phase.kind === 'saved-in-till';

  async function compare() {
    const check = validateTranscribedClose(form);
    if (!check.ok) {
      setWarning({ field: check.field, message: check.message });
      return;
    }
    setWarning(null);
    setBusy(true);
    try {
      const summary = await fetchWirelessBatchSummary(codigo);
      setPhase({
        kind: 'compared',
        shown: {
          declared: check.figures, system: summary.sistema, comparison: compareTranscribedClose(check.figures, summary.sistema),
          desde: summary.desde, ultimoLote: summary.ultimoLote,
        },
      });
    } catch (failure) {
      if (isRetryableBackendError(failure)) setPhase({ kind: 'offline' });
      else toast.error(messageOf(failure), { duration: LONG_TOAST_MS });
    } finally {
      setBusy(false);
    }
  }

  async function save() {
    const check = validateTranscribedClose(form);
    if (!check.ok) return;
    const close = { ...check.figures, id: formId, metodo: codigo, cajeroId: readCachedUser()?.id ?? null };
    setBusy(true);
    try {
      const outcome = await saveWirelessClose(close, phase.kind === 'offline');
      switch (outcome.kind) {
        case 'closed': {
          const a = outcome.answer;
          const total = a.comparacion.totalBs;
          toast.success(
            a.comparacion.cuadra
              ? `Lote ${a.lote} de «${nombre}» cerrado: cuadra con el sistema.`
              : `Lote ${a.lote} de «${nombre}» cerrado con una diferencia de ${formatBs(Math.abs(total))}.`,
            { duration: CLOSED_TOAST_MS },
          );
          setPhase({
            kind: 'closed', lote: a.lote,
            shown: {
              declared: check.figures, comparison: a.comparacion, desde: a.desde, ultimoLote: null,
              system: { cobros: a.sistemaCobros, debitoBs: a.sistemaDebitoBs, creditoBs: a.sistemaCreditoBs },
            },
          });
          return;
        }
        case 'saved-in-till':
          toast.success(
            `Lote ${close.lote} de «${nombre}» guardado en la caja. Se compara con lo cobrado en todas las cajas cuando vuelva la conexión.`,
            { duration: LONG_TOAST_MS },
          );
          setPhase({ kind: 'saved-in-till', lote: close.lote });
          return;
        case 'refused':
          toast.error(outcome.message, { duration: LONG_TOAST_MS });
          return;
        case 'not-saved':
          toast.error(`No se pudo guardar el cierre en la caja: ${outcome.message}`, { duration: LONG_TOAST_MS });
          return;
      }
    } finally {
      setBusy(false);
    }
  }

  function closeAnother() {
    setForm(EMPTY_FORM);
    setFormId(crypto.randomUUID());
    setWarning(null);
    setPhase({ kind: 'editing' });
  }

  const saveLabel =
    phase.kind === 'offline' ? 'Guardar en la caja'
      : phase.kind === 'compared' && phase.shown.comparison.cuadra ? 'Guardar cierre de lote'
        : 'Guardar con la diferencia';

  return (
    <Card variant="outlined" component="section" aria-label={nombre}>
      <CardContent>
        <Stack spacing={1.5}>
          <Stack direction="row" spacing={1} useFlexGap sx={{ alignItems: 'center', flexWrap: 'wrap' }}>
            <Typography variant="subtitle1" component="h3" sx={{ fontWeight: 600 }}>{nombre}</Typography>
            <Chip size="small" label={WIRELESS_CHIP} />
            {phase.kind === 'closed' && <Chip size="small" color="success" label={`Lote ${phase.lote} guardado`} />}
            {phase.kind === 'saved-in-till' && <Chip size="small" color="info" label={`Lote ${phase.lote} guardado en la caja`} />}
          </Stack>
          <Typography variant="body2" color="text.secondary">{WIRELESS_INSTRUCTION}</Typography>
          <Stack direction="row" spacing={1.5} useFlexGap sx={{ flexWrap: 'wrap' }}>
            {FIELDS.map(({ field, label, maxLength, amount }) => (
              <TextField
                key={field}
                size="small"
                label={label}
                value={form[field]}
                disabled={locked}
                error={warning?.field === field}
                onChange={(e) => setForm((f) => ({ ...f, [field]: e.target.value }))}
                sx={{ flex: '1 1 11rem' }}
                slotProps={{
                  htmlInput: { inputMode: amount ? 'decimal' : 'numeric', ...(maxLength ? { maxLength } : {}) },
                  ...(amount ? { input: { startAdornment: <InputAdornment position="start">Bs.</InputAdornment> } } : {}),
                }}
              />
            ))}
          </Stack>
          {warning && <Alert severity="warning">{warning.message}</Alert>}
          {phase.kind === 'offline' && (
            <Alert severity="warning">
              <AlertTitle>{OFFLINE_TITLE}</AlertTitle>
              {OFFLINE_TEXT}
            </Alert>
          )}
          {(phase.kind === 'compared' || phase.kind === 'closed') && <WirelessCloseComparison shown={phase.shown} />}
          {phase.kind === 'saved-in-till' && <Alert severity="info">{savedInTillText(phase.lote)}</Alert>}
        </Stack>
      </CardContent>
      <CardActions sx={{ justifyContent: 'flex-end', px: 2, pb: 2 }}>
        {phase.kind === 'editing' && (
          <Button variant="contained" disabled={busy} onClick={() => void compare()}>Comparar con el sistema</Button>
        )}
        {(phase.kind === 'compared' || phase.kind === 'offline') && (
          <>
            <Button disabled={busy} onClick={() => setPhase({ kind: 'editing' })}>Corregir lo escrito</Button>
            <Button variant="contained" disabled={busy} onClick={() => void save()}>{saveLabel}</Button>
          </>
        )}
        {done && <Button variant="outlined" onClick={closeAnother}>Cerrar otro lote</Button>}
      </CardActions>
    </Card>
  );
}

/** The batch dialog's section: one card per wireless terminal of the branch; nothing when it has none. */
export function WirelessBatchCloseCards({ methods }: { methods: readonly Pick<PaymentMethod, 'code' | 'label' | 'kind' | 'posDriver'>[] }) {
  const wireless = methods.filter(isWirelessTerminal);
  if (wireless.length === 0) return null;
  return (
    <Stack spacing={1.5}>
      <Typography variant="h6" component="h2">Puntos inalámbricos</Typography>
      {wireless.map((m) => <WirelessBatchCloseCard key={m.code} codigo={m.code} nombre={m.label} />)}
    </Stack>
  );
}
