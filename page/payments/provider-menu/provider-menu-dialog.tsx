// "Menú del punto de venta" (at the counter) and "Pinpad del punto de venta" (installation):
// the provider's administration tree filtered by the till's services, each action's form,
// confirmation and supervisor PIN, one action at a time, and its result to read and print.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useEffect, useId, useMemo, useRef, useState, type Ref } from 'react';
import { toast } from 'sonner';
import { Iconify } from '../../kit/icons/iconify';
import { formatBs } from '../../model/formats';
import type { MenuResult, MenuValues, ProviderMenuAction, ProviderMenuGroup } from '../../providers/menu-types';
import { usePaymentServices } from '../../providers/payment-services';
import { ProviderBrandMark } from '../../providers/provider-brand-mark';
import { findProvider } from '../../providers/registry';
import { printVoucherText } from '../../receipts/print';
import { AuthorizationDialogFor } from '../../shell/authorization-dialog';
import type { Autorizacion } from '../bank-services';
import type { FindProvider } from '../card-charge';
import { filterMenuTree, firstMenuProblem, initialMenuValues, readMenuAmount, validateMenuField } from './menu-fields';
import { MenuFieldInput } from './menu-field-input';
import { runMenuAction, type MenuNotice } from './menu-run';

export const MENU_TITLE = 'Menú del punto de venta';
export const INSTALLATION_TITLE = 'Pinpad del punto de venta';
export const NO_UNDO = 'Esta operación no se puede deshacer.';

export interface ProviderMenuDialogProps {
  open: boolean;
  /** The provider's key. */
  driver: string;
  onClose: () => void;
  instalacion?: boolean;
  /** The till's services; the configuration's when absent. */
  servicios?: readonly string[];
  /** The signed-in user, sent with the bank services; null before anyone signs in. */
  cajeroId?: string | null;
  findProvider?: FindProvider;
}

interface Pending {
  action: ProviderMenuAction;
  values: MenuValues;
}

interface Shown {
  label: string;
  result: MenuResult;
}

const showNotice = (n: MenuNotice) => toast[n.severity](n.text, { duration: n.durationMs });

export function ProviderMenuDialog({
  open, driver, onClose, instalacion = false, servicios, cajeroId = null, findProvider: find = findProvider,
}: ProviderMenuDialogProps) {
  const titleId = useId();
  const config = usePaymentServices().data;
  const provider = find(driver);
  const tree = useMemo<ProviderMenuGroup[]>(() => provider?.menu?.() ?? [], [provider]);
  const groups = filterMenuTree(tree, servicios ?? config?.servicios ?? [], instalacion);
  const [form, setForm] = useState<Pending | null>(null);
  const [confirming, setConfirming] = useState<ProviderMenuAction | null>(null);
  const [asking, setAsking] = useState<Pending | null>(null);
  const [running, setRunning] = useState<string | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const resultRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) {
      setForm(null);
      setConfirming(null);
      setAsking(null);
      setShown(null);
    }
  }, [open]);
  useEffect(() => {
    if (shown) resultRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [shown]);

  const execute = async (action: ProviderMenuAction, values: MenuValues, autorizacion: Autorizacion | null) => {
    setRunning(action.key);
    try {
      const run = await runMenuAction(action, values, { provider: provider?.key ?? driver, cajeroId, autorizacion }, find);
      if (run.result) setShown({ label: action.label, result: run.result });
      run.notices.forEach(showNotice);
    } catch (error) {
      // The actions promise never to reject; one that does still frees the menu.
      const text = error instanceof Error ? error.message : String(error);
      console.error('[menu-punto]', action.key, 'falló:', text);
      toast.error(text, { duration: 10_000 });
    } finally {
      setRunning(null);
    }
  };

  // A supervisor's PIN first when the action asks one and the configuration does (the default).
  const proceed = (action: ProviderMenuAction, values: MenuValues) => {
    if (action.autoriza && (config?.vuelto.pidePin ?? true)) setAsking({ action, values });
    else void execute(action, values, null);
  };

  const choose = (action: ProviderMenuAction) => {
    setShown(null);
    if (action.fields?.length) setForm({ action, values: initialMenuValues(action.fields) });
    else if (action.danger) setConfirming(action);
    else proceed(action, {});
  };

  if (!provider || groups.length === 0) return null;
  const busy = running !== null;
  return (
    <Dialog open={open} onClose={busy ? undefined : onClose} maxWidth="sm" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId} sx={{ display: 'flex', alignItems: 'center', gap: 1.5 }}>
        <Box component="span" sx={{ flex: 1 }}>{instalacion ? INSTALLATION_TITLE : MENU_TITLE}</Box>
        <ProviderBrandMark providerKey={provider.key} size="medium" />
      </DialogTitle>
      <DialogContent dividers>
        <Stack spacing={2.5}>
          {groups.map((g) => (
            <Box key={g.title} component="section" aria-label={g.title}>
              <Typography variant="overline" component="h3" sx={{ color: 'text.secondary', lineHeight: 2 }}>{g.title}</Typography>
              <Stack spacing={1.25}>
                {g.actions.map((a) => (
                  <Box key={a.key}>
                    <Button
                      fullWidth variant="outlined" color={a.danger ? 'error' : 'inherit'} disabled={busy} onClick={() => choose(a)}
                      startIcon={running === a.key ? <CircularProgress size={16} color="inherit" /> : undefined}
                      sx={{ justifyContent: 'flex-start', textAlign: 'left' }}
                    >
                      {a.label}
                    </Button>
                    {a.hint && <Typography variant="caption" component="p" sx={{ color: 'text.secondary', mt: 0.25 }}>{a.hint}</Typography>}
                  </Box>
                ))}
              </Stack>
            </Box>
          ))}
          {shown && <MenuResultArea ref={resultRef} shown={shown} />}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={busy}>Cerrar</Button>
      </DialogActions>
      <MenuFormDialog
        pending={form}
        onChange={(values) => setForm((f) => (f ? { ...f, values } : f))}
        onCancel={() => setForm(null)}
        onContinue={() => { const f = form; setForm(null); if (f) proceed(f.action, f.values); }}
      />
      <Dialog open={confirming !== null} onClose={() => setConfirming(null)} maxWidth="xs" fullWidth>
        <DialogTitle>{confirming?.label}</DialogTitle>
        <DialogContent><DialogContentText>{confirming?.hint ?? NO_UNDO}</DialogContentText></DialogContent>
        <DialogActions>
          <Button onClick={() => setConfirming(null)}>Volver</Button>
          <Button variant="contained" color="error" onClick={() => { const a = confirming; setConfirming(null); if (a) proceed(a, {}); }}>Continuar</Button>
        </DialogActions>
      </Dialog>
      <AuthorizationDialogFor
        open={asking !== null}
        cashierId={cajeroId}
        reason={asking ? authorizationReason(asking) : ''}
        requiredPermission={asking?.action.autoriza?.permiso}
        onCancel={() => setAsking(null)}
        onSuccess={(usuarioId, pin) => { const a = asking; setAsking(null); if (a) void execute(a.action, a.values, { pin, usuarioId }); }}
      />
    </Dialog>
  );
}

/** "mandar un vuelto por Pago Móvil de Bs. 10,00": the amount typed, when there is one. */
function authorizationReason({ action, values }: Pending): string {
  const amount = readMenuAmount(values.monto);
  const motivo = action.autoriza?.motivo ?? action.label;
  return amount > 0 ? `${motivo} de ${formatBs(amount)}` : motivo;
}

function MenuFormDialog({ pending, onChange, onCancel, onContinue }: {
  pending: Pending | null; onChange: (values: MenuValues) => void; onCancel: () => void; onContinue: () => void;
}) {
  const fields = pending?.action.fields ?? [];
  const values = pending?.values ?? {};
  const problem = firstMenuProblem(fields, values);
  return (
    <Dialog open={pending !== null} onClose={onCancel} maxWidth="xs" fullWidth>
      <DialogTitle>{pending?.action.label}</DialogTitle>
      <DialogContent>
        {pending?.action.hint && <Typography variant="caption" component="p" sx={{ color: 'text.secondary', mb: 2 }}>{pending.action.hint}</Typography>}
        <Stack spacing={2} sx={{ pt: 1 }}>
          {fields.map((f) => (
            <MenuFieldInput
              key={f.key} field={f} value={values[f.key] ?? ''} problema={validateMenuField(f, values[f.key], values)}
              onChange={(v) => onChange({ ...values, [f.key]: v })}
            />
          ))}
          {problem && <Typography variant="body2" sx={{ color: 'warning.dark' }}>Para continuar: {problem}</Typography>}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={onCancel}>Cancelar</Button>
        <Button variant="contained" color={pending?.action.danger ? 'error' : 'primary'} disabled={problem !== null} onClick={onContinue}>
          Continuar
        </Button>
      </DialogActions>
    </Dialog>
  );
}

function MenuResultArea({ shown, ref }: { shown: Shown; ref: Ref<HTMLDivElement> }) {
  const { label, result } = shown;
  const voucher = result.voucher?.trim() ? result.voucher : null;
  const print = async () => {
    if (!voucher) return;
    try {
      const printed = await printVoucherText(voucher, { title: label.toUpperCase() });
      if (printed.success) toast.success('Comprobante enviado a la ticketera.', { duration: 8_000 });
      else toast.error(`No se pudo imprimir: ${printed.message}`, { duration: 8_000 });
    } catch (error) {
      toast.error(`No se pudo imprimir: ${error instanceof Error ? error.message : String(error)}`, { duration: 8_000 });
    }
  };
  return (
    <Box ref={ref} sx={{ display: 'grid', gap: 1 }} data-testid="resultado-del-menu">
      <Alert
        severity={result.approved ? 'success' : 'error'}
        action={voucher ? (
          <Button color="inherit" size="small" startIcon={<Iconify icon="solar:printer-minimalistic-bold" />} onClick={() => void print()}>Imprimir</Button>
        ) : undefined}
      >
        <strong>{label}</strong> — {result.message}
      </Alert>
      {voucher && (
        <Box component="pre" aria-label="Comprobante" sx={{ m: 0, p: 1.5, fontFamily: 'monospace', fontSize: 12, whiteSpace: 'pre-wrap', maxHeight: 300, overflow: 'auto', bgcolor: 'background.neutral', borderRadius: 1 }}>
          {voucher}
        </Box>
      )}
    </Box>
  );
}
