// The close of the till's shift: it refuses to count while documents or money are in a
// state that would make the count wrong, takes the cash bill by bill and every other
// method's amount, shows the difference per method, and always needs a supervisor.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import InputAdornment from '@mui/material/InputAdornment';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { FiscalMediumPanel } from '../fiscal/fiscal-medium-panel';
import { openEmissionRecovery } from '../fiscal/methods/events';
import { loadFiscalPrinterSettings, validIgtfMedium } from '../fiscal/settings';
import { formatUsd } from '../model/formats';
import { isWirelessTerminal } from '../payments/wireless-close';
import { useEurVesRate, usePaymentMethods, useUsdVesRate } from '../sales/counter-queries';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import { pendingCountQueryKey } from '../sync/pending-count';
import { CloseBillChooser, closeChooserView, EMPTY_CLOSE_CHOICE, type CloseChooserState } from './close-bill-chooser';
import {
  awaitingReturnBlock,
  batchBlock,
  batchesToCloseBeforeShiftEnd,
  batchToast,
  inFlightBlock,
  parkedBlock,
  type CloseBlock,
} from './close-blocks';
import {
  anyOff,
  billCountNotice,
  comparisonLines,
  countedCash,
  expectedForKey,
  methodLabelOf,
  otherMethodKeys,
  type CountInput,
} from './close-count';
import { useCloseBills, useCloseReads } from './close-reads';
import { CloseBlocks, ComparisonPanel, IgtfNote, NotMoneyNote, OtherMethodsFields } from './cash-close-parts';
import { runCashClose } from './cash-close';
import type { CashSession } from './cash-session';
import { BillCountInput } from './bill-count-input';
import { stockToCounts, type BillCounts } from './denominations';
import { cashSessionKeys } from './shift-keys';
import { useCloseCashSessionMutation, useXReportQuery } from './shift-queries';
import { SIN_SESION_ABIERTA } from './shift-operations';

export const INSTRUCCION_CONTEO =
  'Cuente el efectivo físico (por billete) y el monto reportado de cada método, y declárelos. El sistema le mostrará el arqueo por método al confirmar.';
export const NOTA_ESPERADO_LOCAL =
  'Lo esperado se calculó sin conexión, con los datos guardados en esta caja. El cálculo definitivo se hace al sincronizar el cierre.';
export const AVISO_CIERRE_DE_LOTE =
  'Antes de declarar, cierre el lote de cada punto de venta: el integrado se lee del equipo, y el de un punto inalámbrico se cierra en el aparato y se transcribe. Declare la tarjeta de cada punto con lo que dice su lote.';
export const SIN_TASA_EUR = 'Sin tasa € disponible: se registra el conteo pero no se puede comparar con el esperado.';

export interface CashCloseModalProps {
  open: boolean;
  session: CashSession | null;
  /** The signed-in cashier; the close refuses without one. */
  cashier: { id: string; name: string } | null;
  onClose: () => void;
  onClosed?: () => void;
  onOpenBatchClose?: () => void;
}

const fiscalIgtfKey = ['cash-session', 'cierre', 'igtf'] as const;

export function CashCloseModal({ open, session, cashier, onClose, onClosed, onOpenBatchClose }: CashCloseModalProps) {
  const titleId = useId();
  const client = useQueryClient();
  const sessionId = session?.id ?? null;
  const [usdCounts, setUsdCounts] = useState<BillCounts>({});
  const [eurCounts, setEurCounts] = useState<BillCounts>({});
  const [bsDeclared, setBsDeclared] = useState('');
  const [others, setOthers] = useState<Record<string, string>>({});
  const [prefilled, setPrefilled] = useState(false);
  const [choice, setChoice] = useState<CloseChooserState>(EMPTY_CLOSE_CHOICE);
  const [notes, setNotes] = useState('');
  const [confirmed, setConfirmed] = useState(false);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const mutation = useCloseCashSessionMutation();

  const report = useXReportQuery(open ? sessionId : null);
  const { refetch } = report;
  useEffect(() => {
    if (!open) return;
    setUsdCounts({}); setEurCounts({}); setBsDeclared(''); setOthers({}); setPrefilled(false);
    setChoice(EMPTY_CLOSE_CHOICE); setNotes(''); setConfirmed(false); setAsking(false);
    if (sessionId) void refetch();
  }, [open, sessionId, refetch]);

  const methodsQuery = usePaymentMethods();
  const methods = useMemo(() => methodsQuery.data ?? [], [methodsQuery.data]);
  const usdRate = useUsdVesRate().data?.rate ?? null;
  const eurRate = useEurVesRate().data?.rate ?? null;
  const igtf = useQuery({
    queryKey: fiscalIgtfKey,
    queryFn: async () => {
      const s = await loadFiscalPrinterSettings();
      return { enabled: s.igtfEnabled, medium: validIgtfMedium(s.igtfFiscalMedium) };
    },
    enabled: open,
    networkMode: 'always',
    retry: false,
  }).data ?? null;

  const manual = useMemo(() => methods.filter(isWirelessTerminal), [methods]);
  const manualCodes = useMemo(() => manual.map((m) => m.code), [manual]);
  const reads = useCloseReads({ open, sessionId, terminalId: session?.terminalId ?? null, manualCodes });

  const data = report.data ?? null;
  const euroTakings = !!data?.byMethod.EFECTIVO_EUR;
  const billsQuery = useCloseBills(open && !!data, sessionId, euroTakings);
  const candidatos = useMemo(() => billsQuery.data?.candidatos ?? [], [billsQuery.data]);
  const stock = useMemo(() => billsQuery.data?.stock ?? [], [billsQuery.data]);
  const eurosCount = euroTakings || candidatos.some((c) => c.currency === 'EUR') || stock.some((s) => s.currency === 'EUR');
  const contados = useMemo(() => (eurosCount ? { USD: usdCounts, EUR: eurCounts } : { USD: usdCounts }), [eurosCount, usdCounts, eurCounts]);
  const view = useMemo(() => closeChooserView(candidatos, contados, choice), [candidatos, contados, choice]);

  const otherKeys = useMemo(() => (data ? otherMethodKeys(methods, data.byMethod) : []), [data, methods]);
  // Pre-filled once with what was expected: the cashier corrects what the terminals' batches say.
  useEffect(() => {
    if (!open || prefilled || !data || !methodsQuery.data) return;
    setOthers(Object.fromEntries(otherKeys.map((k) => [k, expectedForKey(k, methods, data.byMethod).toFixed(2)])));
    setPrefilled(true);
  }, [open, prefilled, data, methodsQuery.data, otherKeys, methods]);

  const labelOf = (code: string) => methodLabelOf(code, methods);
  const pendingBatches = reads.cobros.data
    ? batchesToCloseBeforeShiftEnd(reads.cobros.data, manualCodes, reads.lotes.data ?? {})
    : [];
  const blocks = [
    inFlightBlock(reads.documentos.data ?? []),
    batchBlock(pendingBatches, labelOf),
    awaitingReturnBlock(reads.devoluciones.data ?? 0),
    parkedBlock(reads.parqueadas.data),
  ].filter((b): b is CloseBlock => b !== null);
  const batchBlocking = blocks.find((b) => b.kind === 'lotes') ?? null;
  const otherBlocking = blocks.some((b) => b.kind !== 'lotes');

  const count: CountInput = { usdCounts, eurCounts: eurosCount ? eurCounts : null, bsDeclared, others, eurRate, usdRate };
  const counted = countedCash(count);
  const lines = data ? comparisonLines(data, methods, counted, others, otherKeys) : [];
  const off = anyOff(lines);
  const billNotice = billCountNotice([
    { currency: 'USD', counted: usdCounts, stock: stockToCounts(stock, 'USD') },
    ...(eurosCount ? [{ currency: 'EUR' as const, counted: eurCounts, stock: stockToCounts(stock, 'EUR') }] : []),
  ]);
  const billProblem = view.problems[0] ?? null;
  const loading = !data || report.isLoading || !reads.documentos.data || reads.parqueadas.data === undefined;
  const canPress = !!session && !loading && !otherBlocking && !busy;

  /** A missing batch close sends the cashier to close it, whatever button was pressed. */
  const redirectedToBatch = (): boolean => {
    if (!batchBlocking) return false;
    toast.error(batchToast(batchBlocking), { duration: 8_000 });
    onOpenBatchClose?.();
    return true;
  };

  const confirm = () => {
    if (redirectedToBatch()) return;
    setConfirmed(true);
  };

  const authorizeAndClose = () => {
    if (redirectedToBatch()) return;
    setAsking(true);
  };

  const close = async (authorizedBy: string) => {
    setAsking(false);
    if (!session || !data || busy) return;
    setBusy(true);
    try {
      const done = await runCashClose({
        session: {
          id: session.id, terminalId: session.terminalId, branchId: session.branchId ?? '',
          openingAmountUsd: session.openingAmountUsd ?? 0, openingAmountBs: session.openingAmountBs ?? 0,
        },
        cashier, authorizedBy, at: new Date(), report: data, methods, count, otherKeys, notes,
        bills: view.groups.length > 0 ? { candidatos, contados, view } : null,
        close: mutation.mutateAsync,
      });
      if (done.toast.kind === 'info') toast.info(done.toast.text, { duration: done.toast.duration });
      else toast.success(done.toast.text, done.toast.duration ? { duration: done.toast.duration } : undefined);
      for (const aviso of done.avisos) toast.warning(aviso, { duration: 10_000 });
      await Promise.all([
        client.invalidateQueries({ queryKey: cashSessionKeys.all }),
        client.invalidateQueries({ queryKey: pendingCountQueryKey }),
      ]);
      onClosed?.();
      onClose();
    } catch (error) {
      toast.error(error instanceof Error && error.message ? error.message : String(error));
    } finally {
      setBusy(false);
    }
  };

  const anyCardTerminal = methods.some((m) => m.kind === 'punto_venta');
  const eurInUsd = counted.eurInUsd;

  return (
    <Dialog open={open} onClose={busy ? undefined : onClose} maxWidth="md" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>Cerrar sesión de caja</DialogTitle>
      <DialogContent>
        {!session ? <Typography>{SIN_SESION_ABIERTA}</Typography> : (
          <Box sx={{ display: 'grid', gap: 2 }}>
            <CloseBlocks blocks={blocks} onResolveDocuments={openEmissionRecovery} onCloseBatch={onOpenBatchClose ?? null} />
            {report.error && !data && <Alert severity="error">{report.error.message}</Alert>}
            {!confirmed
              ? <Typography variant="body2">{INSTRUCCION_CONTEO}</Typography>
              : data?.offline && <Alert severity="warning">{NOTA_ESPERADO_LOCAL}</Alert>}
            <BillCountInput currency="USD" counts={usdCounts} onChange={setUsdCounts} disabled={confirmed}
              label={`${labelOf('EFECTIVO_USD')} — desglose`} />
            {eurosCount && (
              <Box>
                <BillCountInput currency="EUR" counts={eurCounts} onChange={setEurCounts} disabled={confirmed}
                  label={`${labelOf('EFECTIVO_EUR')} — desglose`} />
                <Typography variant="body2" color="text.secondary">
                  {eurInUsd !== null ? `Equivale a ${formatUsd(eurInUsd)}` : SIN_TASA_EUR}
                </Typography>
              </Box>
            )}
            <CloseBillChooser candidatos={candidatos} contados={contados} state={choice} onChange={setChoice} disabled={confirmed} />
            <TextField
              size="small"
              label={`${labelOf('EFECTIVO_BS')} declarado`}
              value={bsDeclared}
              disabled={confirmed}
              onChange={(e) => setBsDeclared(e.target.value.replace(/[^\d.,]/g, ''))}
              slotProps={{ htmlInput: { inputMode: 'decimal' }, input: { startAdornment: <InputAdornment position="start">Bs.</InputAdornment> } }}
            />
            <OtherMethodsFields keys={otherKeys} methods={methods} values={others} disabled={confirmed}
              onChange={(key, value) => setOthers((o) => ({ ...o, [key]: value }))} />
            {anyCardTerminal && onOpenBatchClose && !batchBlocking && (
              <Alert severity="info" action={<Button color="inherit" size="small" onClick={onOpenBatchClose}>Abrir</Button>}>
                {AVISO_CIERRE_DE_LOTE}
              </Alert>
            )}
            {data && <NotMoneyNote byMethod={data.byMethod} methods={methods} />}
            <FiscalMediumPanel
              methods={methods.map((m) => ({ ...m, name: m.label }))}
              igtfEnabled={igtf?.enabled ?? false}
              igtfMedium={igtf?.medium ?? null}
            />
            {igtf?.enabled && <IgtfNote medium={igtf.medium} />}
            <TextField size="small" label="Notas / justificación" value={notes} onChange={(e) => setNotes(e.target.value)} multiline minRows={2} />
            {billProblem && !confirmed && <Alert severity="warning">{`Antes de confirmar el conteo: ${billProblem}`}</Alert>}
            {confirmed && data && <ComparisonPanel lines={lines} off={off} bills={billNotice} />}
          </Box>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={busy}>Cancelar</Button>
        {!confirmed ? (
          <Button variant="contained" onClick={confirm} disabled={!canPress || !!billProblem}>Confirmar conteo</Button>
        ) : (
          <Button variant="contained" color={off ? 'error' : 'primary'} onClick={authorizeAndClose} disabled={!canPress}>Autorizar y cerrar</Button>
        )}
      </DialogActions>
      <AuthorizationDialogFor
        open={asking}
        cashierId={cashier?.id ?? null}
        reason={off ? 'autorizar el cierre de caja con descuadre' : 'autorizar el cierre de caja'}
        requiredPermission="cash.adjust"
        onCancel={() => setAsking(false)}
        onSuccess={(authorizedBy) => void close(authorizedBy)}
      />
    </Dialog>
  );
}
