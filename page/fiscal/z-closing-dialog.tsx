// "Cierre fiscal del día (Z)": what the printer and the system say before the Z, the
// supervisor's PIN, the close and its record, and the supervisor's "the machine does not
// print". The steps and texts live in z-closing.ts; this file only draws them.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { isOpenStatus } from '../cash/cash-session';
import { useCurrentCashSessionQuery } from '../cash/shift-queries';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import { FiscalReportSummary } from './fiscal-report-summary';
import { markPrinterFailedAtClosing } from './printer-failure';
import { ReconciliationPanel } from './reconciliation-panel';
import type { FiscalReport } from './reports';
import {
  SIN_MOVIMIENTO,
  SIN_PUERTO,
  Z_ILEGIBLE,
  brokenMarkedText,
  brokenSinceText,
  closeFiscalDay,
  dayWithoutMovement,
  inSentence,
  notUploadedText,
  preZFailedText,
  readZOpening,
  xReportOf,
  zButtonEnabled,
  zErrorText,
  zNumberText,
  zRecoveredAfterCloseText,
  zRecoveredAtOpeningText,
  zResultTitle,
  zSyncText,
  zUnknownAtOpening,
  zUnknownText,
  type ZOpening,
  type ZPhase,
} from './z-closing';

export const Z_PERMISSION = 'cash.adjust';
const Z_REASON = 'cerrar el día fiscal (Reporte Z)';
const BROKEN_REASON = 'marcar la máquina fiscal como averiada: el Z de lo que emitió queda pendiente por avería';
const RECOVERED_NOTICE_MS = 9_000;

export interface ZClosingDialogProps {
  open: boolean;
  onClose: () => void;
  terminalId: string | null;
  branchId: string | null;
  /** The signed-in cashier, in whose name the supervisor's authorisation is journaled. */
  cajeroId?: string | null;
}

interface ZResult {
  report: FiscalReport;
  synced: boolean;
  rechazo?: string;
}

interface PinRequest {
  reason: string;
  then: (authorizedBy: string) => void;
}

export function ZClosingDialog({ open, onClose, terminalId, branchId, cajeroId = null }: ZClosingDialogProps) {
  const shiftQuery = useCurrentCashSessionQuery(open ? terminalId : null);
  const [phase, setPhase] = useState<ZPhase>('reading');
  const [opening, setOpening] = useState<ZOpening | null>(null);
  const [reviewedX, setReviewedX] = useState(false);
  const [errors, setErrors] = useState<string[]>([]);
  const [unknown, setUnknown] = useState<string | null>(null);
  const [result, setResult] = useState<ZResult | null>(null);
  const [broken, setBroken] = useState<{ fecha: string; enviada: boolean } | null>(null);
  const [pin, setPin] = useState<PinRequest | null>(null);
  // Each opening has its number: an answer of an earlier one is ignored.
  const generation = useRef(0);
  const context = { terminalId: terminalId ?? '', branchId: branchId ?? '' };

  useEffect(() => {
    const mine = ++generation.current;
    if (!open) return;
    setPhase('reading');
    setOpening(null);
    setReviewedX(false);
    setErrors([]);
    setUnknown(null);
    setResult(null);
    setBroken(null);
    setPin(null);
    const still = () => generation.current === mine;
    readZOpening(context, still)
      .then((read) => {
        if (!read || !still()) return;
        setOpening(read);
        if (read.reconciled?.estado === 'recuperado') {
          toast.success(zRecoveredAtOpeningText(read.reconciled.report), { duration: RECOVERED_NOTICE_MS });
        }
        if (zUnknownAtOpening(read)) setUnknown(Z_ILEGIBLE);
        if (read.x && !read.x.ok) setErrors([`No se pudo leer el Reporte X: ${inSentence(read.x.message)}.`]);
        setPhase('ready');
      })
      .catch((e: unknown) => {
        if (!still()) return;
        console.error('[fiscal] la apertura del cierre Z falló:', e);
        setErrors([`No se pudo consultar el estado del día fiscal: ${inSentence(e instanceof Error ? e.message : String(e))}.`]);
        setPhase('stopped');
      });
    // Read once per opening; the ids do not change while it is open.
  }, [open]);

  useEffect(() => {
    // The shift as it is now, not as a cache of up to 10 s says.
    if (open && terminalId) void shiftQuery.refetch();
  }, [open, terminalId]);

  const shiftOpen = shiftQuery.data === undefined ? null : shiftQuery.data !== null && isOpenStatus(shiftQuery.data.status);
  const x = xReportOf(opening);
  const enabled = zButtonEnabled({ phase, opening, shiftOpen, markedBroken: broken !== null, reviewedX });
  const finished = phase === 'closed' || phase === 'unknown' || phase === 'stopped';
  const showDay = !finished && phase !== 'closing';

  const close = async () => {
    if (!opening) return;
    setPhase('closing');
    setErrors([]);
    const outcome = await closeFiscalDay(opening.port, x, context);
    switch (outcome.kind) {
      case 'cerrado':
        setResult(outcome);
        setPhase('closed');
        toast.success(`Cierre Z N° ${zNumberText(outcome.report)} realizado`);
        break;
      case 'recuperado':
        setResult(outcome);
        setPhase('closed');
        toast.success(zRecoveredAfterCloseText(outcome.report));
        break;
      case 'desconocido':
        setUnknown(outcome.message);
        setPhase('unknown');
        break;
      case 'rechazado':
        setErrors([outcome.message]);
        setPhase('ready');
        toast.error(outcome.message);
        break;
      case 'sin-marca':
        // Nothing was asked of the printer: the day is as it was and the Z may be tried again.
        setErrors([outcome.message]);
        setPhase('ready');
        break;
      case 'error':
        setErrors([zErrorText(outcome.message)]);
        setPhase('stopped');
        break;
    }
  };

  const markBroken = async (autorizadoPor: string) => {
    try {
      setBroken(await markPrinterFailedAtClosing(autorizadoPor));
    } catch (e) {
      setErrors([`No se pudo marcar la máquina como averiada: ${inSentence(e instanceof Error ? e.message : String(e))}.`]);
    }
  };

  const askSupervisor = (reason: string, then: (by: string) => void) =>
    setPin({ reason, then: (by) => { setPin(null); then(by); } });

  return (
    <Dialog
      open={open}
      onClose={phase === 'closing' ? undefined : onClose}
      disableEscapeKeyDown={phase === 'closing'}
      fullWidth
      maxWidth="sm"
      aria-labelledby="cierre-z-titulo"
    >
      <DialogTitle id="cierre-z-titulo">Cierre fiscal del día (Z)</DialogTitle>
      <DialogContent sx={{ display: 'grid', gap: 1.5 }}>
        {phase === 'reading' && <Progress text="Consultando la impresora fiscal…" />}
        {opening && !opening.port && <Alert severity="error">{SIN_PUERTO}</Alert>}
        {broken && (
          <Alert severity="warning">
            <b>{brokenSinceText(broken.fecha)}</b> {brokenMarkedText(broken.enviada)}
          </Alert>
        )}
        {showDay && shiftOpen && (
          <Alert severity="warning">
            La caja de este terminal sigue <b>abierta</b>. Ciérrela antes del Z: el cierre fiscal arranca un día nuevo en la máquina, y
            una venta que entre después quedaría con su plata en el arqueo de hoy y su factura en el Z de mañana.
          </Alert>
        )}
        {showDay && opening && opening.pendingEmissions > 0 && (
          <Alert severity="warning">
            Hay <b>{opening.pendingEmissions}</b> factura(s) fiscal(es) sin imprimir o sin confirmar. Resuélvalas en
            {' '}<b>Documentos → Ventas por facturar</b> antes del cierre Z para que entren en el Z de hoy.
          </Alert>
        )}
        {unknown !== null && <Alert severity="error">{zUnknownText(unknown)}</Alert>}
        {errors.map((text) => <Alert key={text} severity="error">{text}</Alert>)}
        {showDay && unknown === null && dayWithoutMovement(opening) && <Alert severity="info">{SIN_MOVIMIENTO}</Alert>}
        {showDay && unknown === null && x && <FiscalReportSummary report={x} title="Se cerrará (Reporte X de hoy)" />}
        {showDay && unknown === null && x && opening?.preZ?.ok && <ReconciliationPanel data={opening.preZ.data} report={x} />}
        {showDay && unknown === null && opening?.preZ?.ok && !opening.preZ.data.offline && opening.notUploaded > 0 && (
          <Typography variant="body2">{notUploadedText(opening.notUploaded)}</Typography>
        )}
        {showDay && unknown === null && opening?.preZ?.ok === false && (
          <Alert severity="warning">
            {preZFailedText(opening.preZ.reason)}
            <FormControlLabel
              sx={{ display: 'flex', mt: 0.5 }}
              control={<Checkbox checked={reviewedX} onChange={(e) => setReviewedX(e.target.checked)} />}
              label="Revisé el Reporte X y cierro el Z sin el cuadre previo"
            />
          </Alert>
        )}
        {phase === 'closing' && <Progress text="Cerrando el día fiscal en la impresora…" />}
        {result && (
          <>
            <FiscalReportSummary report={result.report} title={zResultTitle(result.report)} />
            <Typography variant="body2" data-testid="cierre-z-sincronizacion">{zSyncText(result)}</Typography>
          </>
        )}
        {!finished && (
          <Typography variant="body2">
            El cierre Z imprime el Reporte Z en la máquina, lo graba en la memoria fiscal y cierra el día. <b>Es irreversible y único por día.</b>
          </Typography>
        )}
      </DialogContent>
      <DialogActions>
        {(phase === 'reading' || phase === 'ready') && opening?.port && !broken && (
          <Button color="warning" onClick={() => askSupervisor(BROKEN_REASON, (by) => void markBroken(by))} sx={{ mr: 'auto' }}>
            La máquina no imprime: marcarla averiada
          </Button>
        )}
        <Button onClick={onClose} disabled={phase === 'closing'}>{finished ? 'Cerrar' : 'Cancelar'}</Button>
        <Button variant="contained" color="error" disabled={!enabled} onClick={() => askSupervisor(Z_REASON, () => void close())}>
          Cerrar día fiscal (Z)
        </Button>
      </DialogActions>
      <AuthorizationDialogFor
        cashierId={cajeroId}
        open={pin !== null}
        reason={pin?.reason ?? ''}
        requiredPermission={Z_PERMISSION}
        onCancel={() => setPin(null)}
        onSuccess={(by) => pin?.then(by)}
      />
    </Dialog>
  );
}

function Progress({ text }: { text: string }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
      <CircularProgress size={18} />
      <Typography variant="body2">{text}</Typography>
    </Box>
  );
}
