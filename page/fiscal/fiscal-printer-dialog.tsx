// "Impresora fiscal": the printer's port (detect, test, save), the binding of this till to
// its printer, and the day's X report. Opened by the device set-up and, later, the top bar.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { hkaDetectPorts, hkaRun, type SidecarRunResult } from '../platform/fiscal';
import { reportarEquipo } from '../session/terminal-api';
import { verifyFiscalSerial } from './binding';
import { FiscalReportSummary } from './fiscal-report-summary';
import { runFiscalCommand } from './queue';
import { readFiscalReport, type FiscalReport } from './reports';
import { getPairedFiscalSerial, loadFiscalPrinterSettings, saveFiscalPrinterSettings } from './settings';

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function ConnectionPanel({ result }: { result: SidecarRunResult }) {
  return (
    <Alert severity={result.ok ? 'success' : 'warning'}>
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

export function FiscalPrinterDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [port, setPort] = useState('');
  const [igtfEnabled, setIgtfEnabled] = useState(false);
  const [connection, setConnection] = useState<SidecarRunResult | null>(null);
  const [binding, setBinding] = useState<{ severity: 'success' | 'warning'; text: string } | null>(null);
  const [report, setReport] = useState<FiscalReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    let current = true;
    setConnection(null);
    setBinding(null);
    setReport(null);
    setError(null);
    loadFiscalPrinterSettings().then(
      (s) => {
        if (!current) return;
        setPort(s.port);
        setIgtfEnabled(s.igtfEnabled);
      },
      (e: unknown) => current && setError(errorText(e)),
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
    setError(null);
    try {
      setConnection(await runFiscalCommand(() => hkaRun(port.trim())));
    } catch (e) {
      setConnection(null);
      setError(errorText(e));
    }
  });

  const savePort = () => busyWhile(async () => {
    const trimmed = port.trim();
    try {
      await saveFiscalPrinterSettings({ enabled: true, port: trimmed, igtfEnabled });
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

  const readX = () => busyWhile(async () => {
    setError(null);
    const read = await readFiscalReport(port.trim(), 'X');
    if (read.ok) setReport(read.report);
    else {
      setReport(null);
      setError(read.message);
    }
  });

  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="sm" aria-labelledby="impresora-fiscal-titulo">
      <DialogTitle id="impresora-fiscal-titulo">Impresora fiscal</DialogTitle>
      <DialogContent>
        <Stack spacing={2}>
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
            <Button variant="contained" onClick={() => void savePort()} disabled={busy}>Guardar puerto</Button>
          </Stack>
          {connection && <ConnectionPanel result={connection} />}

          <Typography variant="subtitle1" component="h2">2 · Impresora vinculada a esta caja</Typography>
          <Typography variant="body2" color="text.secondary">
            Esta caja sólo factura en su impresora vinculada. Si la conectada no es esa, la caja no emite. El administrativo habilita el emparejamiento; acá se verifica y se vincula.
          </Typography>
          <Stack direction="row">
            <Button variant="outlined" onClick={() => void verify()} disabled={busy}>Verificar y vincular</Button>
          </Stack>
          {binding && <Alert severity={binding.severity}>{binding.text}</Alert>}

          <Typography variant="subtitle1" component="h2">4 · Diagnóstico</Typography>
          <Stack direction="row">
            <Button onClick={() => void readX()} disabled={busy}>Leer Reporte X (totales del día)</Button>
          </Stack>
          <Typography variant="caption" color="text.secondary">Lee el acumulado del día en curso. No imprime ni cierra nada.</Typography>
          {report && <FiscalReportSummary report={report} />}
          {error && <Alert severity="error">{error}</Alert>}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
