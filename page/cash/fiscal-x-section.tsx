// The X report dialog's part for the fiscal printer: print the machine's own X report
// and show its figures, or why it could not. Shown only while the till has the printer.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { FiscalReportSummary } from '../fiscal/fiscal-report-summary';
import { printXReport, type FiscalReport } from '../fiscal/reports';
import { tillFiscalPrinter } from './fiscal-day-check';
import { cashSessionKeys } from './shift-keys';

export const X_FISCAL_IMPRESO = 'Reporte X fiscal impreso en la máquina.';
export const SIN_IMPRESORA_FISCAL = 'La impresora fiscal no está habilitada en esta caja.';

type Outcome = { ok: true; report: FiscalReport } | { ok: false; message: string };

/** The printer is read again at the press: settings changed meanwhile decide, not the ones shown. */
async function printTillX(): Promise<Outcome> {
  const printer = await tillFiscalPrinter();
  if (!printer.enabled || !printer.port) return { ok: false, message: SIN_IMPRESORA_FISCAL };
  return printXReport(printer.port);
}

export function FiscalXSection() {
  const printer = useQuery({ queryKey: cashSessionKeys.impresoraFiscal, queryFn: tillFiscalPrinter, networkMode: 'always' });
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  if (!printer.data?.enabled || !printer.data.port) return null;
  const print = async () => {
    setBusy(true);
    setOutcome(null);
    try {
      setOutcome(await printTillX());
    } catch (error) {
      setOutcome({ ok: false, message: error instanceof Error ? error.message : String(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Box sx={{ mt: 2, display: 'grid', gap: 1, justifyItems: 'start' }}>
      <Typography variant="subtitle2">Reporte X fiscal (máquina)</Typography>
      <Button variant="outlined" size="small" disabled={busy} onClick={() => void print()}>Imprimir Reporte X fiscal</Button>
      {outcome && !outcome.ok && <Alert severity="error" sx={{ width: '100%' }}>{outcome.message}</Alert>}
      {outcome?.ok && (
        <Box sx={{ width: '100%' }}>
          <Alert severity="success" sx={{ mb: 1 }}>{X_FISCAL_IMPRESO}</Alert>
          <FiscalReportSummary report={outcome.report} />
        </Box>
      )}
    </Box>
  );
}
