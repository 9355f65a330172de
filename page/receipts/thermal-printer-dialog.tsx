// «Impresora de recibos»: how this till reaches its receipt printer, whether it offers
// the non-fiscal document, the header of its papers and a test print. Opened by the
// device set-up (and later the technician's menu); the cashier never sees it.
import Alert from '@mui/material/Alert';
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import Switch from '@mui/material/Switch';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { reportarEquipo } from '../session/terminal-api';
import { printTestReceipt } from './print';
import { DEFAULT_BUSINESS_HEADER, type BusinessHeader } from './receipt';
import { errorText, listReceiptPrinters } from './send';
import {
  RECEIPT_PRINTER_MODES,
  loadThermalPrinterSettings,
  saveThermalPrinterSettings,
  type HeaderSource,
} from './settings';

const ENABLED_CAPTION =
  'Si está activo, al cobrar la caja ofrece el comprobante no fiscal por esta impresora: dice «DOCUMENTO NO FISCAL» y lleva la serie y el número de la caja. No reemplaza a la máquina fiscal. Déjelo desactivado en equipos sin impresora.';

const HEADER_CAPTION: Record<HeaderSource, string> = {
  sucursal: 'Sale de la ficha de la sucursal de esta caja. Se cambia en el administrativo: Organización → Sucursales → la sucursal, pestaña Datos.',
  equipo: 'Esta caja todavía no tiene los datos de su sucursal: aparecen al sincronizar. Se cargan en el administrativo, en la ficha de la sucursal.',
};

type Notice = { severity: 'success' | 'info' | 'error'; text: string };

/** The choice a stored mode reads as: an unknown one shows, saves and prints as the first. */
const modeOf = (value: string) => RECEIPT_PRINTER_MODES.find((m) => m.value === value) ?? RECEIPT_PRINTER_MODES[0]!;

/** What the back end keeps of this till's receipt printer. */
export function thermalPrinterName(enabled: boolean, mode: string, target: string): string {
  if (!enabled) return 'Desactivada';
  return `${modeOf(mode).label}: ${target.trim() || 'sin destino'}`;
}

function SectionTitle({ children }: { children: string }) {
  return <Typography variant="subtitle1" component="h2">{children}</Typography>;
}

export function ThermalPrinterDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [enabled, setEnabled] = useState(false);
  const [mode, setMode] = useState('printer');
  const [target, setTarget] = useState('');
  const [business, setBusiness] = useState<BusinessHeader>(DEFAULT_BUSINESS_HEADER);
  const [source, setSource] = useState<HeaderSource>('equipo');
  const [printers, setPrinters] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [saveNotice, setSaveNotice] = useState<Notice | null>(null);
  const [testNotice, setTestNotice] = useState<Notice | null>(null);

  useEffect(() => {
    if (!open) return;
    let current = true;
    setEnabled(false);
    setMode('printer');
    setTarget('');
    setBusiness(DEFAULT_BUSINESS_HEADER);
    setSource('equipo');
    setPrinters([]);
    setSaveNotice(null);
    setTestNotice(null);
    loadThermalPrinterSettings().then(
      (s) => {
        if (!current) return;
        setEnabled(s.enabled);
        setMode(s.mode);
        setTarget(s.target);
        setBusiness(s.business);
        setSource(s.encabezadoDe);
      },
      (e: unknown) => console.warn('[impresora de recibos] no se pudo leer la configuración:', errorText(e)),
    );
    void listReceiptPrinters().then((names) => current && setPrinters(names));
    return () => {
      current = false;
    };
  }, [open]);

  const choice = modeOf(mode);
  const trimmed = target.trim();

  const save = async () => {
    setSaving(true);
    setSaveNotice(null);
    try {
      await saveThermalPrinterSettings({ enabled, mode: choice.value, target: trimmed, business });
      setSaveNotice(enabled
        ? { severity: 'success', text: 'Comprobante no fiscal por la ticketera ACTIVADO en este equipo.' }
        : { severity: 'info', text: 'Comprobante no fiscal por la ticketera desactivado en este equipo.' });
      reportarEquipo({ thermalPrinterName: thermalPrinterName(enabled, choice.value, trimmed) }).catch((e: unknown) =>
        console.warn('[impresora de recibos] no se informó el equipo:', errorText(e)));
    } catch (e) {
      setSaveNotice({ severity: 'error', text: `No se pudo guardar: ${errorText(e)}` });
    } finally {
      setSaving(false);
    }
  };

  const printTest = async () => {
    setTesting(true);
    setTestNotice(null);
    try {
      const result = await printTestReceipt({ mode: choice.value, target: trimmed, business });
      setTestNotice(result.success ? { severity: 'success', text: 'Recibo de prueba enviado.' } : { severity: 'error', text: result.message });
    } finally {
      setTesting(false);
    }
  };

  const preview = [business.rif, business.name, business.address, business.cityState, business.phone].filter((t) => t.trim() !== '');

  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="md" aria-labelledby="impresora-recibos-titulo">
      <DialogTitle id="impresora-recibos-titulo">Impresora de recibos</DialogTitle>
      <DialogContent>
        {/* Two columns on a till's screen, so the whole dialog shows without scrolling. */}
        <Box sx={{ display: 'grid', gridTemplateColumns: { xs: '1fr', md: '1fr 1fr' }, columnGap: 4, rowGap: 3, pt: 0.5 }}>
          <Stack spacing={2}>
            <SectionTitle>Configuración</SectionTitle>
            <TextField
              select
              label="Conexión"
              value={choice.value}
              onChange={(e) => {
                setMode(e.target.value);
                setTarget('');
              }}
            >
              {RECEIPT_PRINTER_MODES.map((m) => (
                <MenuItem key={m.value} value={m.value}>{m.label}</MenuItem>
              ))}
            </TextField>
            {choice.value === 'printer' ? (
              <Autocomplete
                freeSolo
                options={printers}
                inputValue={target}
                onInputChange={(_event, value) => setTarget(value)}
                renderInput={(params) => (
                  <TextField {...params} label="Impresora" placeholder={choice.placeholder} helperText={choice.hint} />
                )}
              />
            ) : (
              <TextField
                label="Destino"
                value={target}
                placeholder={choice.placeholder}
                helperText={choice.hint}
                onChange={(e) => setTarget(e.target.value)}
              />
            )}
            <Box>
              <FormControlLabel
                control={<Switch checked={enabled} onChange={(e) => setEnabled(e.target.checked)} />}
                label="Emitir por la ticketera (no fiscal)"
              />
              <Typography variant="caption" component="p" sx={{ color: 'text.secondary' }}>{ENABLED_CAPTION}</Typography>
            </Box>
            <Stack direction="row">
              <Button variant="contained" loading={saving} disabled={testing} onClick={() => void save()}>
                Guardar configuración
              </Button>
            </Stack>
            {saveNotice && <Alert severity={saveNotice.severity}>{saveNotice.text}</Alert>}
          </Stack>

          <Stack spacing={2}>
            <SectionTitle>Encabezado de los papeles</SectionTitle>
            <Box
              aria-label="Vista previa del encabezado"
              sx={{
                fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace',
                typography: 'body2',
                textAlign: 'center',
                border: (theme) => `1px dashed ${theme.palette.divider}`,
                borderRadius: 1,
                p: 1.5,
              }}
            >
              {preview.length > 0 ? preview.map((text, i) => <div key={i}>{text}</div>) : <div>&nbsp;</div>}
            </Box>
            <Typography variant="caption" component="p" sx={{ color: 'text.secondary' }}>{HEADER_CAPTION[source]}</Typography>
            <TextField
              label="Nota al pie"
              placeholder="Gracias por su compra"
              value={business.footer}
              onChange={(e) => setBusiness((b) => ({ ...b, footer: e.target.value }))}
            />

            <SectionTitle>Diagnóstico</SectionTitle>
            <Stack direction="row">
              <Button variant="outlined" loading={testing} disabled={trimmed === '' || saving} onClick={() => void printTest()}>
                Imprimir recibo de prueba
              </Button>
            </Stack>
            {testNotice && <Alert severity={testNotice.severity}>{testNotice.text}</Alert>}
          </Stack>
        </Box>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
