// `BankValidationForm`: a mobile payment or transfer checked with the bank through the back
// end before it joins the sale. Probes the connection on opening, keeps an attempt the bank
// did not answer so the retry asks about the same payment, offers payments already validated
// and unused, and falls back to the caller's manual form when the server or the bank fails.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { ProviderBrandMark } from '../providers/provider-brand-mark';
import { BANKS } from './banks';
import { BankConnectionChip, useBankProbe } from './bank-connection';
import { bsAmountText, bsFieldText, cleanDocument, phoneDigits, referenceDigits } from './bank-fields';
import {
  BANK_PROBE_TIMEOUT_MS, isOfflineError, listIdleValidations, validatePaymentWithBank, validationAmountBs, type PaymentValidation,
} from './bank-services';
import {
  attemptOf, clientUuidFor, confirmedText, fingerprintOf, idleForForm, idleLine, passesRemaining, refusalNotice, tooMuchText,
  validatedDetails, validationProblem, validationReference, type FormNotice, type PendingAttempt, type ValidationService,
} from './bank-validation-rules';
import type { PaymentExtra } from './payment';

export interface BankValidationFormProps {
  servicio: ValidationService;
  /** The payment method's code the payment is made for. */
  metodo: string;
  /** Provider key, for the brand mark. */
  proveedor: string | null;
  remainingBs: number | null;
  customerDoc: string | null;
  bsToUsd: (bs: number) => number;
  /** The payment entry's add operation; true when the payment joined. */
  onSubmit: (method: string, amountUSD: number, details: string, extras: PaymentExtra) => boolean;
  /** Validation ids already used in this sale. */
  usadas: readonly string[];
  /** A view of the receiving account. */
  cuenta?: ReactNode;
  /** The payment entry's manual form, for recording by hand. */
  manual?: ReactNode;
  /** The signed-in cashier; sent only when known. */
  cajeroId?: string | null;
}

const NO_VALIDATIONS: readonly PaymentValidation[] = [];

export function BankValidationForm(p: BankValidationFormProps) {
  const mobile = p.servicio === 'pago_movil';
  const { connection, setConnection, data: idle, probe } = useBankProbe(() => listIdleValidations(BANK_PROBE_TIMEOUT_MS), NO_VALIDATIONS);
  const [reference, setReference] = useState('');
  const [phone, setPhone] = useState('');
  const [doc, setDoc] = useState(() => cleanDocument(p.customerDoc ?? ''));
  const [bank, setBank] = useState(BANKS[0]!);
  const [amount, setAmount] = useState(() => bsFieldText(p.remainingBs));
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<FormNotice | null>(null);
  const [manualMode, setManualMode] = useState(false);
  const pending = useRef<PendingAttempt | null>(null);

  useEffect(() => setAmount(bsFieldText(p.remainingBs)), [p.remainingBs]);

  const fields = { reference, phone, doc, bank, amount };
  const problem = validationProblem(p.servicio, fields, p.remainingBs);
  const offline = connection === 'sin_conexion';

  const add = (v: PaymentValidation): boolean => {
    const bs = validationAmountBs(v);
    if (passesRemaining(bs, p.remainingBs)) {
      toast.error(tooMuchText(v, p.remainingBs!));
      return false;
    }
    const ref = validationReference(v);
    const accepted = p.onSubmit(p.metodo, p.bsToUsd(bs), validatedDetails(v), { enteredBs: bs, paymentValidationId: v.id, referenceNumber: ref });
    if (accepted) toast.success(confirmedText(v));
    return accepted;
  };

  const validate = async () => {
    if (problem || busy || connection !== 'lista') return;
    const attempt = attemptOf(p.servicio, fields);
    const fingerprint = fingerprintOf(attempt);
    const clientUuid = clientUuidFor(fingerprint, pending.current);
    setBusy(true);
    setNotice(null);
    try {
      const answer = await validatePaymentWithBank({
        bancoDelCliente: attempt.banco, monto: attempt.monto, referencia: attempt.referencia,
        ...(mobile ? { telefono: attempt.telefono } : { documento: attempt.documento }),
        cajeroId: p.cajeroId ?? null, clientUuid, metodo: p.metodo, origen: 'venta', servicio: p.servicio,
      });
      if (answer.ok) {
        pending.current = null;
        if (add(answer)) {
          setReference('');
          setPhone('');
        }
        probe();
        return;
      }
      pending.current = answer.estado === 'sin_respuesta' ? { fingerprint, clientUuid } : null;
      setNotice(refusalNotice(answer, pending.current !== null));
    } catch (error) {
      if (isOfflineError(error)) setConnection('sin_conexion');
      else setNotice({ tone: 'warning', text: error instanceof Error ? error.message : String(error) });
    } finally {
      setBusy(false);
    }
  };

  const heading = (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
      <ProviderBrandMark providerKey={p.proveedor} size="medium" />
      <Typography variant="subtitle1" component="h3" sx={{ fontWeight: 600, flex: 1 }}>
        {mobile ? 'Validar pago móvil' : 'Validar transferencia'}
      </Typography>
      <BankConnectionChip connection={connection} />
    </Box>
  );

  if (manualMode) {
    return (
      <Box sx={{ display: 'grid', gap: 1.5 }}>
        {heading}
        <Alert severity="warning">
          {offline
            ? 'Registro a mano: sin conexión, el pago queda «sin validar» hasta que alguien lo confirme contra el banco.'
            : 'Registro a mano: SiTef no pudo responder, así que el pago queda «sin validar» hasta que alguien lo confirme contra el banco.'}
        </Alert>
        <Box>
          {connection === 'lista'
            ? <Button size="small" variant="outlined" onClick={() => setManualMode(false)}>Validar</Button>
            : <Button size="small" variant="outlined" disabled={connection === 'probando'} onClick={probe}>Probar de nuevo</Button>}
        </Box>
        {p.manual}
      </Box>
    );
  }

  const typing = reference !== '' || amount !== '';
  const idleShown = connection === 'lista' ? idleForForm(idle, p.usadas, p.metodo, p.servicio) : [];
  const offerManual = offline || notice?.tone === 'warning';
  return (
    <Box sx={{ display: 'grid', gap: 1.5 }}>
      {heading}
      {p.cuenta}
      {offline && (
        <Alert severity="warning" action={<Button color="inherit" size="small" onClick={probe}>Probar de nuevo</Button>}>
          Sin conexión con el servidor: la validación con SiTef no se puede usar ahora.
        </Alert>
      )}
      <TextField label="Referencia" value={reference} placeholder={mobile ? 'Mín. 8 dígitos' : 'La completa del comprobante'}
        onChange={(e) => setReference(referenceDigits(e.target.value))} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
      {mobile ? (
        <TextField label="Teléfono de quien pagó" value={phone} placeholder="04141234567"
          onChange={(e) => setPhone(phoneDigits(e.target.value))} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
      ) : (
        <TextField label="Cédula o RIF de quien pagó" value={doc} placeholder="V12345678" onChange={(e) => setDoc(cleanDocument(e.target.value))} />
      )}
      <TextField select label="Banco de quien pagó" value={bank} onChange={(e) => setBank(e.target.value)}>
        {BANKS.map((b) => <MenuItem key={b} value={b}>{b}</MenuItem>)}
      </TextField>
      <TextField label="Monto en Bs" value={amount} onChange={(e) => setAmount(bsAmountText(e.target.value))}
        slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <Button variant="contained" disabled={problem !== null || busy || connection !== 'lista'} onClick={() => void validate()}>
        {busy ? 'Consultando con SiTef…' : 'Validar con SiTef y agregar'}
      </Button>
      {typing && problem && <Typography variant="body2" color="warning.main">{`Para validar: ${problem}`}</Typography>}
      {notice && <Alert severity={notice.tone}>{notice.text}</Alert>}
      {offerManual && (
        <Box><Button size="small" onClick={() => setManualMode(true)}>Registrar a mano, sin validar</Button></Box>
      )}
      {idleShown.length > 0 && (
        <Box role="region" aria-label="Pagos ya validados, sin usar" sx={{ display: 'grid', gap: 0.5 }}>
          <Typography variant="subtitle2">Pagos ya validados, sin usar</Typography>
          {idleShown.map((v) => (
            <Box key={v.id} sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
              <Typography variant="body2" sx={{ flex: 1 }}>{idleLine(v)}</Typography>
              <Button size="small" variant="outlined" onClick={() => {
                add(v);
                probe();
              }}>Usar</Button>
            </Box>
          ))}
        </Box>
      )}
    </Box>
  );
}
