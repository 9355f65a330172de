// The card of an X or Z report: counters, bases and taxes, returns and net sales.
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Typography from '@mui/material/Typography';
import { formatBs } from '../model/formats';
import type { FiscalReport } from './reports';

const orDash = (text: string) => (text.trim() === '' ? '—' : text);

export function FiscalReportSummary({ report, title }: { report: FiscalReport; title?: string }) {
  return (
    <Alert severity="info" icon={false}>
      <AlertTitle>{title ?? `Reporte ${report.kind} · Máquina ${report.machineSerial}`}</AlertTitle>
      <Typography variant="body2">
        Último Z: {orDash(report.lastZNumber)} · Última factura: {orDash(report.lastInvoiceNumber)}
      </Typography>
      <Typography variant="body2">Exento: {formatBs(report.exemptSales)}</Typography>
      <Typography variant="body2">
        Base 16%: {formatBs(report.generalRate1Sale)} · IVA: {formatBs(report.generalRate1Tax)}
      </Typography>
      {report.reducedRate2Sale > 0 && (
        <Typography variant="body2">
          Base 8%: {formatBs(report.reducedRate2Sale)} · IVA: {formatBs(report.reducedRate2Tax)}
        </Typography>
      )}
      {report.additionalRate3Sale > 0 && (
        <Typography variant="body2">
          Base 31%: {formatBs(report.additionalRate3Sale)} · IVA: {formatBs(report.additionalRate3Tax)}
        </Typography>
      )}
      <Typography variant="body2">IVA total: {formatBs(report.totalTax)}</Typography>
      <Typography variant="body2">Devoluciones: {formatBs(report.totalDevolution)}</Typography>
      {report.igtfValueNet > 0 && <Typography variant="body2">IGTF: {formatBs(report.igtfValueNet)}</Typography>}
      <Typography variant="body2" fontWeight={700}>Ventas netas: {formatBs(report.totalSalesNet)}</Typography>
      {report.printerDateTime !== '' && <Typography variant="body2">Fecha impresora: {report.printerDateTime}</Typography>}
    </Alert>
  );
}
