// "Nota de débito (cargo sobre factura)": the invoice found by its number, the charge and
// its justification, the payment like a sale, and the note printed on this till's fiscal
// printer (debit-note.ts does the work; this file draws and holds the form).
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery } from '@tanstack/react-query';
import { useId, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { formatDate } from '../model/formats';
import { newUuid } from '../model/new-uuid';
import { MultiCurrencyPaymentPanel } from '../payments/multi-currency-payment-panel';
import type { Payment } from '../payments/payment';
import { WhichSaleDialog } from '../returns/which-sale-dialog';
import type { SaleCandidate } from '../returns/sale-lookup';
import { chargesIgtf } from '../sales/counter-flags';
import { usePaymentMethods } from '../sales/counter-queries';
import { useTerminalContext } from '../session/terminal-context';
import {
  AMOUNT_ERROR, CLOSE_WITH_PAYMENTS, LOCKED_BY_PAYMENTS, NO_IGTF_PRINTER_WARNING, VAT_OPTIONS, amountKeystrokes, chargeLine,
  coverageOf, emitDebitNote, excludedMethods, noteTotalBs, parseAmountBs, paymentReady, type DebitNoteDone,
} from './debit-note';
import { DebitNoteDoneDialog } from './debit-note-done-dialog';
import { findDebitNoteInvoice, invoiceDateDmy, type DebitNoteInvoice } from './debit-note-invoice';
import { fiscalTotalsBs } from './commands';
import { DEBIT_NOTE_REASONS, fillNoteTemplate, hasTemplateBlanks } from './note-templates';
import { loadFiscalPrinterSettings } from './settings';

export const DEBIT_NOTE_TITLE = 'Nota de débito (cargo sobre factura)';
export const DEBIT_NOTE_INTRO =
  'Cargo adicional sobre una factura fiscal ya emitida (ej. corrección al alza). Se cobra como una venta y después se imprime en la máquina fiscal de esta caja.';

export interface DebitNoteDialogProps {
  open: boolean;
  onClose: () => void;
  terminalId: string | null;
  branchId: string | null;
  cashSessionId: string | null;
  cashierId: string | null;
  exchangeRate: number | null;
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <Box component="section" aria-label={title}>
      <Typography variant="subtitle2" sx={{ mb: 1 }}>{title}</Typography>
      {children}
    </Box>
  );
}

export function DebitNoteDialog({ open, onClose, terminalId, branchId, cashSessionId, cashierId, exchangeRate }: DebitNoteDialogProps) {
  const titleId = useId();
  const { selection } = useTerminalContext();
  const methods = usePaymentMethods().data ?? [];
  const fiscal = useQuery({
    queryKey: ['fiscal-settings', 'nota-de-debito'],
    queryFn: () => loadFiscalPrinterSettings(),
    enabled: open,
    networkMode: 'always',
    staleTime: 0,
  }).data ?? null;
  const percibeIgtf = chargesIgtf(Boolean(selection?.branch.isWithholdingAgent));

  const [attemptUuid, setAttemptUuid] = useState(() => newUuid());
  const [search, setSearch] = useState('');
  const [candidates, setCandidates] = useState<SaleCandidate[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [invoice, setInvoice] = useState<DebitNoteInvoice | null>(null);
  const [concept, setConcept] = useState('');
  const [amountText, setAmountText] = useState('');
  const [vatRate, setVatRate] = useState<number>(0.16);
  const [reason, setReason] = useState('');
  const [justification, setJustification] = useState('');
  const [payments, setPayments] = useState<Payment[]>([]);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<DebitNoteDone | null>(null);

  const amountBs = parseAmountBs(amountText);
  const rate = exchangeRate ?? 0;
  const locked = busy || payments.length > 0;
  const form = { concept, amountBs, justification };
  const noteBs = useMemo(
    () => (amountBs && rate > 0 ? noteTotalBs(fiscalTotalsBs([chargeLine(concept, amountBs, rate, vatRate)], rate)) : 0),
    [amountBs, concept, rate, vatRate],
  );
  const printerIgtf = fiscal?.igtfEnabled ?? false;
  const excluded = excludedMethods(percibeIgtf, printerIgtf, methods);
  const request = invoice && terminalId && branchId ? {
    attemptUuid, terminalId, branchId, cashSessionId, cashierUserId: cashierId ?? '', rate: exchangeRate, invoice,
    concept, amountBs, vatRate, justification, payments, methods, percibeIgtf,
  } : null;
  const ready = request !== null && paymentReady(form) && coverageOf(noteBs, payments, methods, rate, percibeIgtf)?.cubierto === true;

  const reset = () => {
    setAttemptUuid(newUuid());
    setSearch('');
    setCandidates(null);
    setInvoice(null);
    setConcept('');
    setAmountText('');
    setVatRate(0.16);
    setReason('');
    setJustification('');
    setPayments([]);
  };

  const close = () => {
    if (payments.length > 0) {
      toast.error(CLOSE_WITH_PAYMENTS, { duration: 8_000 });
      return;
    }
    reset();
    onClose();
  };

  const find = async (chosenId: string | null) => {
    if (!terminalId || !branchId || (!chosenId && !search.trim())) return;
    setSearching(true);
    try {
      const found = await findDebitNoteInvoice({ terminalId, branchId, typed: search, chosenId });
      if (found.kind === 'choose') {
        setCandidates(found.candidates);
        return;
      }
      setInvoice(found.invoice);
      if (reason) chooseReason(reason, found.invoice);
    } catch (error) {
      setInvoice(null);
      const message = error instanceof Error ? error.message : String(error);
      toast.error(message, message.startsWith('Esta factura se emitió en') ? { duration: 10_000 } : undefined);
    } finally {
      setSearching(false);
    }
  };

  const chooseReason = (key: string, on: DebitNoteInvoice | null = invoice) => {
    setReason(key);
    const template = DEBIT_NOTE_REASONS.find((r) => r.key === key)?.template ?? '';
    setJustification(key === 'otro' ? '' : fillNoteTemplate(template, { date: on ? invoiceDateDmy(on) : null, invoice: on?.invoiceNumber ?? null }));
  };

  const emit = async () => {
    if (!request) return;
    setBusy(true);
    try {
      const outcome = await emitDebitNote(request);
      if (!outcome.ok) {
        toast.error(outcome.message, outcome.duration ? { duration: outcome.duration } : undefined);
        return;
      }
      if (outcome.warning) toast.warning(outcome.warning.message, { duration: outcome.warning.duration });
      setDone(outcome.done);
      reset();
      onClose();
    } finally {
      setBusy(false);
    }
  };

  const showJustificationField = reason === 'otro' || hasTemplateBlanks(justification) || (reason === '' && justification !== '');
  const amountError = amountText !== '' && !((amountBs ?? 0) > 0);

  return (
    <>
      <Dialog open={open} onClose={close} maxWidth="md" fullWidth aria-labelledby={titleId}>
        <DialogTitle id={titleId}>{DEBIT_NOTE_TITLE}</DialogTitle>
        <DialogContent dividers>
          <Stack spacing={2.5}>
            <Typography variant="body2" color="text.secondary">{DEBIT_NOTE_INTRO}</Typography>
            <Section title="Paso 1 · Factura afectada">
              <Box sx={{ display: 'flex', gap: 1 }}>
                <TextField
                  size="small" fullWidth label="N° de factura fiscal (o ticket)" value={search} disabled={locked || searching}
                  onChange={(e) => setSearch(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key !== 'Enter') return;
                    e.preventDefault();
                    void find(null);
                  }}
                />
                <Button variant="outlined" disabled={locked || searching || !search.trim()} onClick={() => void find(null)}>Buscar</Button>
              </Box>
              {invoice && (
                <Typography variant="body2" sx={{ mt: 1 }} data-testid="factura-afectada">
                  {'Factura '}<strong>{invoice.invoiceNumber}</strong>
                  {' · '}{formatDate(invoice.invoiceDate)}
                  {' · '}{invoice.customerName || invoice.customerRif ? `${invoice.customerName ?? ''}${invoice.customerRif ? ` (${invoice.customerRif})` : ''}`.trim() : 'Consumidor final'}
                </Typography>
              )}
            </Section>
            {invoice && (
              <Section title="Paso 2 · Cargo">
                <Stack spacing={1.5}>
                  {payments.length > 0 && <Alert severity="info">{LOCKED_BY_PAYMENTS}</Alert>}
                  <TextField size="small" label="Concepto del cargo" value={concept} disabled={locked} onChange={(e) => setConcept(e.target.value)} />
                  <Box sx={{ display: 'flex', gap: 1 }}>
                    <TextField
                      size="small" label="Monto (Bs, IVA incl.)" value={amountText} disabled={locked} error={amountError}
                      helperText={amountError ? AMOUNT_ERROR : ' '} inputProps={{ inputMode: 'decimal' }}
                      onChange={(e) => setAmountText(amountKeystrokes(e.target.value))} sx={{ flex: 1 }}
                    />
                    <TextField
                      select size="small" label="IVA" value={String(vatRate)} disabled={locked}
                      onChange={(e) => setVatRate(Number(e.target.value))} sx={{ width: 140 }}
                    >
                      {VAT_OPTIONS.map((o) => <MenuItem key={o.label} value={String(o.value)}>{o.label}</MenuItem>)}
                    </TextField>
                  </Box>
                  <TextField
                    select size="small" label="Motivo (justificación)" value={reason} disabled={locked} onChange={(e) => chooseReason(e.target.value)}
                  >
                    {DEBIT_NOTE_REASONS.map((r) => <MenuItem key={r.key} value={r.key}>{r.label}</MenuItem>)}
                  </TextField>
                  {showJustificationField ? (
                    <TextField
                      size="small" multiline minRows={2} label="Justificación" value={justification} disabled={locked}
                      helperText="Complete los datos [entre corchetes]" onChange={(e) => setJustification(e.target.value)}
                    />
                  ) : justification && (
                    <Typography variant="caption" color="text.secondary">{justification}</Typography>
                  )}
                </Stack>
              </Section>
            )}
            {invoice && paymentReady(form) && (
              <Section title="Paso 3 · Cobro">
                {percibeIgtf && !printerIgtf && <Alert severity="warning" sx={{ mb: 1 }}>{NO_IGTF_PRINTER_WARNING}</Alert>}
                <MultiCurrencyPaymentPanel
                  documentoBs={noteBs} modo="documento" tasa={rate} percibeIgtf={percibeIgtf} pagos={payments} onPagosChange={setPayments}
                  excluir={excluded} referenciaDelCobro={`ND ${invoice.invoiceNumber}`} rotulo="Total de la nota" bloqueado={busy}
                  cashSessionId={cashSessionId} methods={methods}
                  customer={invoice.customerRif ? { doc: invoice.customerRif } : null}
                />
              </Section>
            )}
          </Stack>
        </DialogContent>
        <DialogActions>
          <Button onClick={close} disabled={busy}>Cancelar</Button>
          <Button variant="contained" disabled={busy || !ready} onClick={() => void emit()}>{busy ? 'Emitiendo…' : 'Emitir la nota'}</Button>
        </DialogActions>
      </Dialog>
      <WhichSaleDialog
        open={candidates !== null} number={search.trim()} candidates={candidates ?? []}
        onCancel={() => setCandidates(null)}
        onChoose={(c) => {
          setCandidates(null);
          void find(c.id);
        }}
      />
      <DebitNoteDoneDialog open={done !== null} note={done} onClose={() => setDone(null)} />
    </>
  );
}
