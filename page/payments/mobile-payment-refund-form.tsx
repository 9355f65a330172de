// `MobilePaymentRefundForm`: a return's refund by mobile payment, sent through the back end
// (the provider's route, with a supervisor PIN when asked) or recorded by hand with the
// reference of the transfer the pharmacy made. A send without answer keeps its client UUID,
// so sending again asks about the same refund instead of paying twice.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { formatBs } from '../model/formats';
import { hasPaymentService, paymentProviderKey, usePaymentServices } from '../providers/payment-services';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import { bankCode, BANKS } from './banks';
import { bsAmountText, bsFieldText, cleanDocument, phoneDigits, readBsAmount, referenceDigits } from './bank-fields';
import { isOfflineError, sendChangeByMobilePayment, validationAmountBs, type Autorizacion } from './bank-services';
import { clientUuidFor, type PendingAttempt } from './bank-validation-rules';
import { useVueltoConnection, vueltoYaEnviado } from './change-by-mobile-payment';
import { BankFormHeading, RouteChoice, unconfirmedChangesText } from './change-by-mobile-payment-panel';
import {
  manualRefundDetails, REFUND_NO_ANSWER, refundFingerprint, refundLeftButRefusedText, refundProblem, sentRefundDetails, type RefundMode,
} from './mobile-payment-refund-rules';
import type { PaymentExtra } from './payment';

export interface MobilePaymentRefundFormProps {
  /** The refund still owed, in bolivars. */
  remainingBs: number | null;
  bsToUsd: (bs: number) => number;
  customerDoc: string | null;
  /** The payment entry's add operation; true when the return took the refund. */
  onSubmit: (method: string, amountUSD: number, details: string, extras: PaymentExtra) => boolean;
  /** The signed-in cashier; sent only when known. */
  cajeroId?: string | null;
}

interface RefundNotice {
  text: string;
  /** The send got no answer: its attempt is kept. */
  pending: boolean;
}

export function MobilePaymentRefundForm(p: MobilePaymentRefundFormProps) {
  const config = usePaymentServices().data;
  const proveedor = config ? paymentProviderKey(config) : null;
  const route = config != null && proveedor != null && hasPaymentService(config, proveedor, 'vuelto_pago_movil');
  const pidePin = config?.vuelto.pidePin !== false;
  const conn = useVueltoConnection(route);

  const [chosenMode, setChosenMode] = useState<RefundMode | null>(null);
  const modo: RefundMode = chosenMode ?? (route ? 'proveedor' : 'manual');
  const [reference, setReference] = useState('');
  const [phone, setPhone] = useState('');
  const [doc, setDoc] = useState(() => cleanDocument(p.customerDoc ?? ''));
  const [bank, setBank] = useState(BANKS[0]!);
  const [amount, setAmount] = useState(() => bsFieldText(p.remainingBs));
  const [typed, setTyped] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<RefundNotice | null>(null);
  const [asking, setAsking] = useState(false);
  const attempt = useRef<PendingAttempt | null>(null);

  useEffect(() => setAmount(bsFieldText(p.remainingBs)), [p.remainingBs]);

  const fields = { reference, phone, doc, bank, amount };
  const amountBs = readBsAmount(amount);
  const problem = refundProblem(fields, p.remainingBs, modo);
  const offline = conn.connection === 'sin_conexion';
  const typing = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setTyped(true);
  };

  const send = async (autorizacion: Autorizacion | null) => {
    const fingerprint = refundFingerprint(fields);
    const clientUuid = clientUuidFor(fingerprint, attempt.current);
    attempt.current = { fingerprint, clientUuid };
    setBusy(true);
    setNotice(null);
    try {
      const answer = await sendChangeByMobilePayment({
        ...(autorizacion ? { autorizacion } : {}),
        bancoDelCliente: bankCode(bank), cajeroId: p.cajeroId ?? null, clientUuid, documento: doc, monto: amountBs,
        motivo: 'reembolso', origen: 'venta', telefono: phone,
      });
      attempt.current = null;
      if (!vueltoYaEnviado(answer)) {
        setNotice({ text: `El reembolso no salió: ${answer.mensaje}`, pending: false });
        return;
      }
      conn.reprobe();
      const ref = answer.referenciaDelBanco ?? '';
      const sentBs = validationAmountBs(answer) || amountBs;
      const accepted = p.onSubmit('PAGO_MOVIL', p.bsToUsd(sentBs), sentRefundDetails(sentBs, fields, ref), {
        enteredBs: sentBs, paymentValidationId: answer.id, referenceNumber: ref,
      });
      if (!accepted) {
        toast.error(refundLeftButRefusedText(sentBs, ref), { duration: Infinity, closeButton: true });
        return;
      }
      if (answer.estado === 'enviado') toast.success(`Reembolso enviado por SiTef: ${formatBs(sentBs)}.`);
      else toast.warning(`${answer.mensaje} El reembolso queda para revisar; no se manda otra vez.`, { duration: 12_000 });
      setPhone('');
      setTyped(false);
    } catch (error) {
      if (isOfflineError(error)) {
        setNotice({ text: REFUND_NO_ANSWER, pending: true });
      } else {
        attempt.current = null;
        setNotice({ text: error instanceof Error ? error.message : String(error), pending: false });
      }
    } finally {
      setBusy(false);
    }
  };

  const sendByProvider = () => {
    if (problem || busy || conn.connection !== 'lista') return;
    if (pidePin) setAsking(true);
    else void send(null);
  };

  const recordByHand = () => {
    setTyped(true);
    if (problem) return;
    if (p.onSubmit('PAGO_MOVIL', p.bsToUsd(amountBs), manualRefundDetails(amountBs, fields), { enteredBs: amountBs, referenceNumber: reference })) {
      setReference('');
      setPhone('');
      setTyped(false);
    }
  };

  const showChoice = route && (offline || !notice?.pending);
  return (
    <Box sx={{ display: 'grid', gap: 1.5 }}>
      <BankFormHeading title="Reembolso por Pago Móvil" proveedor={proveedor} state={conn} />
      <Typography variant="body2">El dinero sale de la farmacia al cliente: anote los datos <strong>del cliente</strong>.</Typography>
      {showChoice && <RouteChoice modo={modo} onChange={setChosenMode} />}
      {modo === 'proveedor' && offline && (
        <Alert severity="warning" action={<Button color="inherit" size="small" onClick={conn.reprobe}>Probar de nuevo</Button>}>
          Sin conexión con el servidor: el reembolso por SiTef no se puede mandar ahora.
        </Alert>
      )}
      {modo === 'manual' && (
        <TextField label="Referencia" value={reference} placeholder="La del pago que hizo la farmacia"
          onChange={(e) => typing(setReference)(referenceDigits(e.target.value))} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
      )}
      <TextField label="Teléfono del cliente" value={phone} placeholder="04141234567"
        onChange={(e) => typing(setPhone)(phoneDigits(e.target.value))} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
      <TextField label="Cédula del cliente" value={doc} onChange={(e) => setDoc(cleanDocument(e.target.value))} />
      <TextField select label="Banco del cliente" value={bank} onChange={(e) => setBank(e.target.value)}>
        {BANKS.map((b) => <MenuItem key={b} value={b}>{b}</MenuItem>)}
      </TextField>
      <TextField label="Monto en Bs" value={amount} onChange={(e) => typing(setAmount)(bsAmountText(e.target.value))}
        slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      {typed && problem && <Typography variant="body2" color="warning.main">{problem}</Typography>}
      {modo === 'proveedor' ? (
        <>
          <Button variant="contained" color="error" disabled={problem !== null || busy || conn.connection !== 'lista'} onClick={sendByProvider}>
            {busy ? 'Enviando por SiTef…' : `Enviar ${formatBs(amountBs)} por SiTef`}
          </Button>
          <Typography variant="caption" color="text.secondary">
            {`Sale de la cuenta del Pago Móvil de la sucursal en el momento, y no se puede deshacer.${pidePin ? ' Pide el PIN de un supervisor.' : ''}`}
          </Typography>
          {notice && <Alert severity={notice.pending ? 'warning' : 'error'}>{notice.text}</Alert>}
        </>
      ) : (
        <>
          <Button variant="contained" onClick={recordByHand}>Registrar el reembolso</Button>
          <Typography variant="caption" color="text.secondary">Mándelo desde el banco de la farmacia y anote la referencia de esa operación.</Typography>
        </>
      )}
      {route && conn.pendingCount > 0 && <Alert severity="info">{unconfirmedChangesText(conn.pendingCount, 'envío(s)')}</Alert>}
      <AuthorizationDialogFor
        open={asking}
        reason={`mandar un reembolso por Pago Móvil de ${formatBs(amountBs)}`}
        requiredPermission="pos.vuelto"
      cashierId={p.cajeroId ?? null}
        onCancel={() => setAsking(false)}
        onSuccess={(usuarioId, pin) => {
          setAsking(false);
          void send({ pin, usuarioId });
        }}
      />
    </Box>
  );
}
