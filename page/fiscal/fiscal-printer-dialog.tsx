// "Impresora fiscal": the printer's port (detect, test, save), the binding of this till to
// its printer, and the day's X report. Opened by the device set-up and, later, the top bar.
// A failure shows right under the action that failed, scrolled into view: the dialog is
// taller than a till's screen, and the operator is looking at the button just pressed.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { hkaDetectPorts, hkaRun, type SidecarRunResult } from '../platform/fiscal';
import { fetchMyTerminal, reportarEquipo, setFiscalIgtf } from '../session/terminal-api';
import { verifyFiscalSerial } from './binding';
import { printNonFiscalCopy } from './credit-copy';
import { FiscalReportSummary } from './fiscal-report-summary';
import { runFiscalCommand } from './queue';
import { readFiscalReport, type FiscalReport } from './reports';
import { getPairedFiscalSerial, loadFiscalPrinterSettings, saveFiscalPrinterSettings, validIgtfMedium } from './settings';
import { currentTaxRatePercents, programTaxRates, taxRateCommands } from './tax-rates';

/** The medium the back end fixes for this till: a number, none (null), or unknown (offline). */
type BackendMedium = number | null | 'unknown';

const MEDIUM_HELP =
  'Deja el impuesto en su propio renglón del Reporte X y Z, separado del efectivo. Un medio nacional libre (1-19); hoy están tomados 1-7, 13, 14 y 19. Vacío = lo absorbe el efectivo. En el papel, ese renglón sale con el nombre de fábrica del medio (el 08 es «Cheque 2»): es sólo el rótulo, el monto es el del impuesto. Al guardarlo queda también en el administrativo, y de ahí en adelante se cambia allá.';
const MEDIUM_OFFLINE = ' Sin conexión no se sabe si el administrativo ya tiene uno: si lo tiene, al sincronizar manda el de allá.';
const MEDIUM_FIXED =
  'Está fijado en el administrativo y esta caja lo toma al sincronizar: acá no se cambia. Se cambia en el administrativo: Administración → Organización → Terminales POS → esta caja, «Medio fiscal del IGTF».';

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Where an outcome shows: under the row of the action that asked (at the top, the opening's failure). */
type ActionPlace = 'opening' | 'connection' | 'diagnosis' | 'copy' | 'manual';

/** The printer's answer to a connection test or a raw command, shown where it was asked. */
interface PlacedAnswer {
  at: ActionPlace;
  result: SidecarRunResult;
}

interface PlacedError {
  at: ActionPlace;
  text: string;
}

/** A ref whose element is brought into view whenever `shown` becomes a new result. */
function useInViewWhenShown<T>(shown: T | null) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (shown !== null) ref.current?.scrollIntoView?.({ block: 'nearest' });
  }, [shown]);
  return ref;
}

/** The dialog's error, when it belongs here. */
function ErrorNear({ error, at }: { error: PlacedError | null; at: ActionPlace }) {
  const shown = error?.at === at ? error.text : null;
  const ref = useInViewWhenShown(shown);
  if (shown === null) return null;
  return <Alert ref={ref} severity="error">{shown}</Alert>;
}

function ConnectionPanel({ answer, at }: { answer: PlacedAnswer | null; at: ActionPlace }) {
  const result = answer?.at === at ? answer.result : null;
  const ref = useInViewWhenShown(result);
  if (!result) return null;
  return (
    <Alert ref={ref} severity={result.ok ? 'success' : 'warning'}>
      <Typography variant="body2" fontWeight={700}>{result.printer_connected ? 'Impresora conectada' : 'Impresora NO responde'}</Typography>
      <Typography variant="body2">Puerto abierto: {result.port_opened ? 'sí' : 'no'}</Typography>
      <Typography variant="body2">Código de estado de la impresora: {String(result.status ?? '')}</Typography>
      <Typography variant="body2">Código de error de la impresora: {String(result.error ?? '')}</Typography>
      {result.send_result !== null && result.send_result !== undefined && (
        <Typography variant="body2">Respuesta de la impresora a la orden: {String(result.send_result)}</Typography>
      )}
      <Typography variant="body2">{result.message}</Typography>
    </Alert>
  );
}

function ReportCard({ report }: { report: FiscalReport | null }) {
  const ref = useInViewWhenShown(report);
  if (!report) return null;
  return (
    <div ref={ref}>
      <FiscalReportSummary report={report} />
    </div>
  );
}

export function FiscalPrinterDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [port, setPort] = useState('');
  const [igtfEnabled, setIgtfEnabled] = useState(false);
  const [connection, setConnection] = useState<PlacedAnswer | null>(null);
  const [binding, setBinding] = useState<{ severity: 'success' | 'warning'; text: string } | null>(null);
  const [report, setReport] = useState<FiscalReport | null>(null);
  const [error, setPlacedError] = useState<PlacedError | null>(null);
  const setError = (at: ActionPlace, text: string) => setPlacedError({ at, text });
  const clearError = () => setPlacedError(null);
  const [busy, setBusy] = useState(false);
  const [medium, setMedium] = useState('');
  const [backendMedium, setBackendMedium] = useState<BackendMedium>('unknown');
  const [confirming, setConfirming] = useState(false);
  const [manual, setManual] = useState('');

  useEffect(() => {
    if (!open) return;
    let current = true;
    setConnection(null);
    setBinding(null);
    setReport(null);
    clearError();
    setConfirming(false);
    const fixed = fetchMyTerminal().then(
      (t): BackendMedium => validIgtfMedium(t.igtfFiscalMedium),
      (): BackendMedium => 'unknown',
    );
    Promise.all([loadFiscalPrinterSettings(), fixed]).then(
      ([s, fromBackend]) => {
        if (!current) return;
        setPort(s.port);
        setIgtfEnabled(s.igtfEnabled);
        setBackendMedium(fromBackend);
        const shown = typeof fromBackend === 'number' ? fromBackend : s.igtfFiscalMedium ?? null;
        setMedium(shown === null ? '' : String(shown));
      },
      (e: unknown) => current && setError('opening', errorText(e)),
    );
    return () => {
      current = false;
    };
  }, [open]);

  const busyWhile = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const detect = () => busyWhile(async () => {
    try {
      const targetSerial = await getPairedFiscalSerial();
      const answer = await runFiscalCommand(() => hkaDetectPorts(targetSerial));
      if (!answer.ok) {
        toast.error(answer.message);
        return;
      }
      const names = answer.ports.map((p) => p.name);
      if (answer.recommended) {
        setPort(answer.recommended);
        const serial = answer.ports.find((p) => p.name === answer.recommended)?.serial;
        toast.success(`Puerto detectado: ${answer.recommended}${serial ? ` · serial ${serial}` : ''}.`);
      } else if (answer.ports.filter((p) => p.is_fiscal).length > 1) {
        const fiscal = answer.ports.filter((p) => p.is_fiscal).map((p) => p.name);
        toast.warning(`Se detectaron varias impresoras fiscales (${fiscal.join(', ')}). Escriba el puerto correcto.`);
      } else {
        toast.warning(`${answer.message} Puertos disponibles: ${names.length > 0 ? names.join(', ') : 'ninguno'}.`);
      }
    } catch (e) {
      toast.error(`No se pudo detectar el puerto: ${errorText(e)}`);
    }
  });

  const testConnection = () => busyWhile(async () => {
    clearError();
    try {
      setConnection({ at: 'connection', result: await runFiscalCommand(() => hkaRun(port.trim())) });
    } catch (e) {
      setConnection(null);
      setError('connection', errorText(e));
    }
  });

  const save = () => busyWhile(async () => {
    const trimmed = port.trim();
    try {
      await saveFiscalPrinterSettings({ enabled: true, port: trimmed, igtfEnabled, igtfFiscalMedium: medium === '' ? null : Number(medium) });
      const saved = await loadFiscalPrinterSettings();
      setPort(saved.port);
      toast.success(`Configuración guardada (puerto ${saved.port}). Este equipo factura fiscal en cada cobro.`);
      reportarEquipo({ port: saved.port, igtfFiscalMedium: saved.igtfFiscalMedium ?? null }).catch((e: unknown) =>
        console.warn('[impresora fiscal] no se informó el equipo:', errorText(e)));
    } catch (e) {
      toast.error(`No se pudo guardar: ${errorText(e)}`);
    }
  });

  const verify = () => busyWhile(async () => {
    try {
      const check = await verifyFiscalSerial(port.trim(), { force: true });
      setIgtfEnabled((await loadFiscalPrinterSettings()).igtfEnabled);
      if (check.ok) {
        setBinding({ severity: 'success', text: `Impresora vinculada a esta caja · serial ${check.serial}` });
        toast.success(check.bound
          ? `Impresora fiscal vinculada (serial ${check.serial}).`
          : `Impresora fiscal verificada (serial ${check.serial}).`);
      } else {
        setBinding({ severity: 'warning', text: check.message });
        toast.error(check.message);
      }
    } catch (e) {
      toast.error(`No se pudo verificar el emparejamiento: ${errorText(e)}`);
    }
  });

  const programIgtf = () => busyWhile(async () => {
    try {
      const result = await programTaxRates(port.trim(), currentTaxRatePercents());
      if (result.ok) {
        setIgtfEnabled(true);
        await saveFiscalPrinterSettings({ enabled: true, port: port.trim(), igtfEnabled: true });
        setFiscalIgtf(true).catch((e: unknown) => console.warn('[impresora fiscal] no se informó el IGTF:', errorText(e)));
        toast.success(`Máquina fiscal configurada para IGTF (${result.sent} comandos). La factura ya desglosa el IGTF.`);
      } else {
        toast.error(`La impresora rechazó la configuración: ${result.message}`);
      }
    } catch (e) {
      toast.error(`No se pudo configurar la máquina: ${errorText(e)}`);
    } finally {
      setConfirming(false);
    }
  });

  const runRaw = (command: string, from: ActionPlace) => busyWhile(async () => {
    clearError();
    try {
      setConnection({ at: from, result: await runFiscalCommand(() => hkaRun(port.trim(), command)) });
    } catch (e) {
      setConnection(null);
      setError(from, errorText(e));
    }
  });

  const copyTest = () => busyWhile(async () => {
    if (port.trim() === '') {
      toast.error('Configure el puerto primero.');
      return;
    }
    clearError();
    try {
      const result = await printNonFiscalCopy(port.trim(), {
        customerName: 'CLIENTE DE PRUEBA', customerDoc: 'V-00000000', invoiceNumber: null, provisional: 'PRUEBA', debtUsd: 12.34,
      });
      if (result.ok) toast.success(`Copia no fiscal enviada (${result.sent} comando(s)). ${result.message}`);
      else setError('copy', `Copia no fiscal: ${result.message}`);
    } catch (e) {
      setError('copy', `Copia no fiscal: ${errorText(e)}`);
    }
  });

  const rates = currentTaxRatePercents();
  const mediumFixed = typeof backendMedium === 'number';

  const readX = () => busyWhile(async () => {
    clearError();
    const read = await readFiscalReport(port.trim(), 'X');
    if (read.ok) setReport(read.report);
    else {
      setReport(null);
      setError('diagnosis', read.message);
    }
  });

  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="sm" aria-labelledby="impresora-fiscal-titulo">
      <DialogTitle id="impresora-fiscal-titulo">Impresora fiscal</DialogTitle>
      <DialogContent>
        <Stack spacing={2}>
          <ErrorNear error={error} at="opening" />
          <Typography variant="subtitle1" component="h2">1 · Puerto de la impresora</Typography>
          <TextField
            fullWidth
            label="Puerto de la impresora fiscal"
            placeholder="COM3 · /dev/ttyUSB0"
            helperText="Windows: COM3 · Linux: /dev/ttyUSB0. «Detectar» lo busca solo."
            value={port}
            onChange={(e) => setPort(e.target.value)}
          />
          <Stack direction="row" spacing={1}>
            <Button onClick={() => void detect()} disabled={busy}>Detectar</Button>
            <Button onClick={() => void testConnection()} disabled={busy}>Probar conexión</Button>
            <Button variant="contained" onClick={() => void save()} disabled={busy}>Guardar puerto</Button>
          </Stack>
          <ConnectionPanel answer={connection} at="connection" />
          <ErrorNear error={error} at="connection" />

          <Typography variant="subtitle1" component="h2">2 · Impresora vinculada a esta caja</Typography>
          <Typography variant="body2" color="text.secondary">
            Esta caja sólo factura en su impresora vinculada. Si la conectada no es esa, la caja no emite. El administrativo habilita el emparejamiento; acá se verifica y se vincula.
          </Typography>
          <Stack direction="row">
            <Button variant="outlined" onClick={() => void verify()} disabled={busy}>Verificar y vincular</Button>
          </Stack>
          {binding && <Alert severity={binding.severity}>{binding.text}</Alert>}

          <Typography variant="subtitle1" component="h2">3 · IGTF</Typography>
          <Alert severity={igtfEnabled ? 'success' : 'info'}>
            {igtfEnabled
              ? `Máquina configurada: la factura desglosa el IGTF (${rates.igtf} %) sobre lo pagado en divisa.`
              : 'La máquina todavía no está configurada para IGTF. Hasta hacerlo, la factura cierra sin desglosarlo.'}
          </Alert>
          <TextField
            label="Medio fiscal del IGTF (opcional)"
            placeholder="8"
            value={medium}
            onChange={(e) => setMedium(e.target.value.replace(/\D/g, '').slice(0, 2))}
            helperText={mediumFixed ? MEDIUM_FIXED : MEDIUM_HELP + (backendMedium === 'unknown' ? MEDIUM_OFFLINE : '')}
            slotProps={{ htmlInput: { inputMode: 'numeric', readOnly: mediumFixed } }}
          />
          {!mediumFixed && (
            <Stack direction="row">
              <Button onClick={() => void save()} disabled={busy}>Guardar medio del IGTF</Button>
            </Stack>
          )}
          <Alert severity="warning">
            <Typography variant="body2" fontWeight={700}>Requiere un Reporte Z previo.</Typography>
            <Typography variant="body2">
              La impresora no acepta programar tasas con ventas del día en curso (manual §11.4). Haga el cierre Z y configure el IGTF <strong>antes</strong> de la primera venta: si lo intenta con ventas pendientes, la impresora pita y la operación se agota por tiempo.
            </Typography>
          </Alert>
          <Stack direction="row">
            <Button variant="outlined" color="warning" onClick={() => setConfirming(true)} disabled={busy}>
              {igtfEnabled ? 'Re-configurar la máquina para IGTF…' : 'Configurar la máquina para IGTF…'}
            </Button>
          </Stack>
          {confirming && (
            <Alert severity="warning" role="alertdialog" aria-label="Programar la impresora">
              <Typography variant="body2" fontWeight={700}>Esto PROGRAMA la impresora del puerto {port.trim()}</Typography>
              <Typography variant="body2">
                Reprograma las tasas a {rates.general} % / {rates.reduced} % / {rates.additional} % + IGTF {rates.igtf} % (las de Configuración, tasa excluida) y activa el flag 50. Verifique que coincidan con la homologación del equipo. Comandos:
              </Typography>
              <Typography component="pre" variant="body2" sx={{ fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace', m: 0 }}>
                {taxRateCommands(rates).join('\n')}
              </Typography>
              <Stack direction="row" spacing={1} sx={{ mt: 1 }}>
                <Button onClick={() => setConfirming(false)} disabled={busy}>Cancelar</Button>
                <Button variant="contained" color="warning" onClick={() => void programIgtf()} disabled={busy}>Confirmar y programar</Button>
              </Stack>
            </Alert>
          )}

          <Typography variant="subtitle1" component="h2">4 · Diagnóstico</Typography>
          <Stack direction="row" spacing={1}>
            <Button onClick={() => void runRaw('I0X', 'diagnosis')} disabled={busy}>Imprimir prueba</Button>
            <Button onClick={() => void readX()} disabled={busy}>Leer Reporte X (totales del día)</Button>
          </Stack>
          <Typography variant="caption" color="text.secondary">Lee el acumulado del día en curso. No imprime ni cierra nada.</Typography>
          <ConnectionPanel answer={connection} at="diagnosis" />
          <ErrorNear error={error} at="diagnosis" />
          <ReportCard report={report} />
          <Stack direction="row">
            <Button onClick={() => void copyTest()} disabled={busy}>Probar copia no fiscal (crédito)</Button>
          </Stack>
          <Typography variant="caption" color="text.secondary">Imprime un documento no fiscal de ejemplo (comandos 800/810).</Typography>
          <ErrorNear error={error} at="copy" />
          <Stack direction="row" spacing={1} sx={{ alignItems: 'flex-start' }}>
            <TextField
              size="small"
              label="Comando manual"
              placeholder="Ej: 101"
              helperText="Manda un comando crudo a la impresora: recuperar una factura pendiente, cerrar a mano."
              value={manual}
              onChange={(e) => setManual(e.target.value)}
            />
            <Button onClick={() => void runRaw(manual.trim(), 'manual')} disabled={busy || manual.trim() === ''}>Enviar</Button>
          </Stack>
          <ConnectionPanel answer={connection} at="manual" />
          <ErrorNear error={error} at="manual" />
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
