// "Cobrar deuda": a customer found by document pays part or all of what it owes, with any
// mix of methods (foreign ones carry their IGTF inside their amount). Each payment is
// registered in order; a stop keeps what was registered, prints it, and leaves the rest
// in the list for another try.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { toast } from 'sonner';
import { listPendingCustomers } from '../local-db/customers';
import { findActiveLocalPaymentMethods } from '../local-db/payment-methods';
import { formatBsNumber, formatRif, formatUsd } from '../model/formats';
import { roundCents, roundUsd4 } from '../model/money';
import { computePaymentCoverage, currentIgtfRate, toCoveragePayments } from '../payments/igtf-coverage';
import { MultiCurrencyPaymentPanel } from '../payments/multi-currency-payment-panel';
import type { Payment } from '../payments/payment';
import { toPaymentMethod } from '../payments/payment-method';
import { storeCreditBalance } from '../sales/counter-customers';
import { findCustomerByDocument, type CartCustomer } from '../sales/customers-at-counter';
import { validateDocumentNumber } from '../sales/customer-document';
import { customerDebtBalance, amountAboveDebt, debtDocumentBs, registerDebtPayments, typedAmount, type DebtBalance } from './debt-payments';
import { debtDoneMessage, debtReceipt, debtStopMessage, printDebtPapers, printFxDifferenceNotes } from './debt-receipts';
import { cashSessionKeys } from './shift-keys';

export interface ReceivablePaymentDialogProps {
  open: boolean;
  cashSessionId: string | null;
  branchId: string | null;
  terminalId: string | null;
  /** The dollar rate of today. */
  exchangeRate: number | null;
  onClose: () => void;
  cashierId?: string | null;
  /** The branch collects IGTF. */
  chargesIgtf?: boolean;
}

export const NO_SHIFT = 'No hay una caja abierta. Abra la caja antes de recibir un abono: el efectivo tiene que entrar a una gaveta.';
const CLOSING_WITH_PAYMENTS = 'Hay pagos cobrados en este abono: regístrelo, o quítelos antes de cerrar (la tarjeta se anula en el punto).';

const withLetter = (text: string) => {
  const t = text.trim().toUpperCase();
  return /^[VEJGP]/.test(t) ? t : `V-${t}`;
};

export function ReceivablePaymentDialog(props: ReceivablePaymentDialogProps) {
  const { open, cashSessionId, branchId, terminalId, exchangeRate, onClose, cashierId = null, chargesIgtf = false } = props;
  const rate = exchangeRate ?? 0;
  const igtfRate = currentIgtfRate();
  const queryClient = useQueryClient();
  const methods = useQuery({
    queryKey: ['abono', 'metodos'], queryFn: async () => (await findActiveLocalPaymentMethods()).map(toPaymentMethod), enabled: open, networkMode: 'always',
  }).data ?? [];
  const [doc, setDoc] = useState('');
  const [searching, setSearching] = useState(false);
  const [customer, setCustomer] = useState<CartCustomer | null>(null);
  const [balance, setBalance] = useState<DebtBalance | null>(null);
  const [credit, setCredit] = useState(0);
  const [amount, setAmount] = useState('');
  const [payments, setPayments] = useState<Payment[]>([]);
  const [registering, setRegistering] = useState(false);

  const reset = () => {
    setDoc(''); setCustomer(null); setBalance(null); setCredit(0); setAmount(''); setPayments([]);
  };
  const close = () => {
    if (registering) return;
    if (payments.length > 0) return void toast.error(CLOSING_WITH_PAYMENTS, { duration: 8_000 });
    reset();
    onClose();
  };

  const debt = balance?.balanceUsd ?? 0;
  const typed = typedAmount(amount);
  const documentBs = debtDocumentBs(typed, debt, rate, balance);
  const coverage = computePaymentCoverage(documentBs, 'por_pago', toCoveragePayments(payments, methods), rate, chargesIgtf, igtfRate);
  const methodOf = (code: string) => methods.find((m) => m.code === code);

  const search = async () => {
    const text = withLetter(doc);
    const check = validateDocumentNumber(text);
    if (!check.valid) return void toast.error(check.reason ?? 'Documento inválido');
    setSearching(true);
    try {
      const found = await findCustomerByDocument(text, { conInactivos: true });
      if (!found) return void toast.error('No se encontró un cliente con ese documento.');
      const pending = found.id ? (await listPendingCustomers().catch(() => [])).some((p) => p.id === found.id) : true;
      if (!found.id || pending) return void toast.error(`${found.name} todavía no está sincronizado con el servidor; no tiene cuenta.`);
      let read: DebtBalance;
      try {
        read = await customerDebtBalance(found.id);
      } catch {
        return void toast.error('No se pudo consultar el saldo del cliente.');
      }
      if (!(read.balanceUsd > 0)) return void toast.info(`${found.name} no tiene deuda pendiente.`);
      setCustomer(found);
      setBalance(read);
      setAmount(read.balanceUsd.toFixed(2));
      setCredit(await storeCreditBalance(found.id).catch(() => 0));
    } finally {
      setSearching(false);
    }
  };

  const amountHint = !(rate > 0) ? 'No hay tasa USD/Bs vigente: no se puede cobrar.'
    : amountAboveDebt(typed, debt) ? `El «Monto del abono» no puede pasar de la deuda (${formatUsd(debt)}).`
    : amount.trim() !== '' && !(typed > 0) ? 'El «Monto del abono» tiene que ser mayor que cero.'
    : payments.length > 0 ? 'Quite los pagos para cambiar el monto del abono.'
    : `Bs ${formatBsNumber(documentBs)} a la tasa de hoy. Puede abonar menos que la deuda.`;

  const covered = roundCents(coverage.documentoBs - coverage.faltaBs);
  const canRegister = customer?.id && cashSessionId && branchId && debt > 0 && documentBs > 0 && !(coverage.sePasaBs > 0) && payments.length > 0 && !registering;

  const register = async () => {
    if (!canRegister || !customer?.id || !cashSessionId || !branchId) return;
    setRegistering(true);
    try {
      const result = await registerDebtPayments({
        customer: { id: customer.id, document: customer.doc, name: customer.name }, payments, coverage, rate, igtf: { charges: chargesIgtf, rate: igtfRate },
        debtUsd: debt, cashSessionId, branchId, terminalId, cashierUserId: cashierId, isCash: (code) => (methodOf(code)?.kind ?? '') === 'efectivo' || code.startsWith('EFECTIVO_'),
      });
      for (const n of await printFxDifferenceNotes(result.fxDifferences, { branchId, terminalId })) toast[n.kind](n.message, { duration: n.duration });
      const applied = roundUsd4(result.registered.reduce((sum, r) => sum + r.appliedUsd, 0));
      const igtfBs = roundCents(result.registered.reduce((sum, r) => sum + r.igtfBs, 0));
      const anyQueued = result.registered.some((r) => r.answer.offline);
      const last = result.registered.at(-1)?.answer;
      if (result.registered.length > 0) {
        const receipt = debtReceipt({
          customerName: customer.name, customerDocument: formatRif(customer.doc), at: new Date(),
          payments: result.registered.map((r) => ({ label: r.payment.methodLabel, amountUsd: r.payment.amountUSD, batchNumber: r.payment.batchNumber ?? null, referenceNumber: r.payment.referenceNumber ?? null })),
          igtfBs, igtfUsd: roundUsd4(result.registered.reduce((sum, r) => sum + r.igtfUsd, 0)), igtfRate,
          changeBs: roundCents(result.registered.reduce((sum, r) => sum + r.vueltoBs, 0)), appliedUsd: applied, rate,
          remainingUsd: anyQueued || !last ? null : last.remainingBalanceUsd,
          queuedWithIgtf: result.registered.some((r) => r.answer.offline && r.igtfBs > 0),
        });
        const perception = result.registered.flatMap((r) => (r.answer.comprobanteIgtf ? [r.answer.comprobanteIgtf] : []));
        for (const n of await printDebtPapers(receipt, perception)) toast[n.kind](n.message, { duration: n.duration });
      }
      void queryClient.invalidateQueries({ queryKey: cashSessionKeys.all });
      if (result.stop) {
        const done = new Set(result.registered.map((r) => r.payment.id));
        setPayments((list) => list.filter((p) => !done.has(p.id)));
        const again = await customerDebtBalance(customer.id).catch(() => balance);
        if (again) setBalance(again);
        setAmount(Math.max(0, typed - applied).toFixed(2));
        toast.error(debtStopMessage(result.stop, result.registered.length), { duration: 10_000 });
        return;
      }
      toast.success(debtDoneMessage(applied, anyQueued, igtfBs, last?.remainingBalanceUsd ?? 0), { duration: anyQueued ? 10_000 : 6_000 });
      setPayments([]);
      reset();
      onClose();
    } finally {
      setRegistering(false);
    }
  };

  return (
    <Dialog open={open} onClose={close} maxWidth="sm" fullWidth aria-labelledby="cobrar-deuda">
      <DialogTitle id="cobrar-deuda">Cobrar deuda</DialogTitle>
      <DialogContent dividers>
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>El abono baja las deudas más viejas primero y entra a la caja del turno</Typography>
        {!cashSessionId ? <Alert severity="warning">{NO_SHIFT}</Alert> : (
          <Stack spacing={2}>
            <Stack direction="row" spacing={1}>
              <TextField
                label="Cédula o RIF del cliente" placeholder="V-12345678" value={doc} size="small" fullWidth
                disabled={payments.length > 0 || registering}
                onChange={(e) => setDoc(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void search()}
              />
              <Button variant="outlined" disabled={searching || payments.length > 0 || registering} onClick={() => void search()}>
                {searching ? 'Buscando…' : 'Buscar'}
              </Button>
            </Stack>
            {customer && balance && (
              <Box sx={{ p: 1.5, border: 1, borderColor: 'divider', borderRadius: 1 }} aria-label="Cliente del abono" role="group">
                <Typography variant="subtitle1">{customer.name}</Typography>
                <Typography variant="body2" color="text.secondary">{formatRif(customer.doc)}</Typography>
                <Typography variant="body1">Deuda actual: <b>{formatUsd(debt)}</b></Typography>
                <Typography variant="body2" color="text.secondary">{`Bs ${formatBsNumber(roundCents(debt * rate))} a la tasa de hoy`}</Typography>
                {balance.offline && (
                  <Alert severity="info" sx={{ mt: 1 }}>Sin conexión: este saldo es del último sync menos lo cobrado acá. El abono se registra y sube cuando vuelva la red.</Alert>
                )}
                {credit > 0.005 && (
                  <Alert severity="info" sx={{ mt: 1 }}>
                    {`${customer.name} tiene ${formatUsd(credit)} de crédito a favor. Puede usarlo para bajar la deuda eligiendo «Crédito a favor» como forma de pago, o dejarlo para su próxima compra.`}
                  </Alert>
                )}
              </Box>
            )}
            {customer && balance && (
              <Stack direction="row" spacing={1} alignItems="flex-start">
                <TextField
                  label="Monto del abono ($)" value={amount} size="small" fullWidth disabled={payments.length > 0 || registering}
                  onChange={(e) => setAmount(e.target.value.replace(/[^\d.,]/g, ''))}
                  helperText={amountHint} error={amountAboveDebt(typed, debt) || (amount.trim() !== '' && !(typed > 0))}
                />
                <Button onClick={() => setAmount(debt.toFixed(2))} disabled={payments.length > 0 || registering}>Todo</Button>
              </Stack>
            )}
            {customer && documentBs > 0 && (
              <Box role="group" aria-label="Pagos del abono">
                <MultiCurrencyPaymentPanel
                  documentoBs={documentBs} modo="por_pago" tasa={rate} percibeIgtf={chargesIgtf} pagos={payments} onPagosChange={setPayments}
                  customer={{ doc: customer.doc }} storeCreditUsd={credit} referenciaDelCobro={`ABONO ${customer.doc}`} rotulo="Abono"
                  rotuloDeLoQueFalta="Falta para completar el abono" bloqueado={registering} cashSessionId={cashSessionId}
                  quedaDebiendoUsd={roundUsd4(Math.max(0, debt - typed))} methods={methods}
                />
                {payments.length > 0 && coverage.faltaBs > 0 && (
                  <Typography variant="body2" color="text.secondary" sx={{ mt: 1 }}>
                    Si el cliente no paga el resto, registre lo cobrado: el abono es lo que entró.
                  </Typography>
                )}
              </Box>
            )}
          </Stack>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={close} disabled={registering}>Cancelar</Button>
        <Button variant="contained" disabled={!canRegister} onClick={() => void register()}>
          {registering ? 'Registrando…' : payments.length > 0 ? `Registrar abono de Bs ${formatBsNumber(covered)}` : 'Registrar abono'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
