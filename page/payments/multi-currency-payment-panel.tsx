// Payments against a bolivar document outside the sales screen (a debt payment, a debit
// note): the coverage with the IGTF of foreign money, the method buttons, the payments
// and the notes on change and rounding. A charged card is never dropped silently: taking
// it off asks for its void on the card terminal first.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { useId, useState } from 'react';
import { useChargeVoid, type TerminalVoidRequest, type TerminalVoidResult } from './charge-void-dialog';

export { VOID_ASKS, VOID_DONE, VOID_ON_DEVICE, VOID_TITLE, type TerminalVoidRequest, type TerminalVoidResult } from './charge-void-dialog';
import { toast } from 'sonner';
import { useGavetaDeLaCaja } from '../cash/shift-queries';
import { formatBs, formatUsd } from '../model/formats';
import { roundCents, roundUsd4 } from '../model/money';
import { buildPayment, newPaymentId } from '../sales/cart-operations';
import {
  amountToCoverWithIgtf, computePaymentCoverage, currentIgtfRate, formatIgtfRate, toCoveragePayments, type CoverageMode,
} from './igtf-coverage';
import { FIXED_METHODS, MethodChooser } from './method-chooser';
import type { Payment } from './payment';
import { PaymentEntryDialog } from './payment-entry-dialog';
import type { PaymentEntryDialogProps, SubmitPayment } from './payment-entry-types';
import { storeCreditLeft } from './payment-limits';
import { PaymentList } from './payment-list';
import type { PaymentMethod } from './payment-method';
import { carriesIgtf } from './payment-panel-rules';

export interface MultiCurrencyPaymentPanelProps {
  documentoBs: number;
  modo: CoverageMode;
  tasa: number;
  percibeIgtf: boolean;
  pagos: readonly Payment[];
  onPagosChange: (pagos: Payment[]) => void;
  customer?: { doc: string } | null;
  storeCreditUsd?: number;
  /** Method codes not offered here. */
  excluir?: readonly string[];
  /** The document number card charges carry. */
  referenciaDelCobro?: string | null;
  /** The label of the document line. */
  rotulo: string;
  bloqueado?: boolean;
  rotuloDeLoQueFalta?: string;
  quedaDebiendoUsd?: number | null;
  /** The till shift, for the bolivars the drawer should hold. */
  cashSessionId?: string | null;
  /** Active methods in their stored order. */
  methods: readonly PaymentMethod[];
  onChargeCard?: PaymentEntryDialogProps['onChargeCard'];
  /** The pin pads this till has active, for the card forms. */
  pinpads?: PaymentEntryDialogProps['pinpads'];
  terminalAsksAccount?: boolean;
  terminalBrand?: PaymentEntryDialogProps['terminalBrand'];
  /** Voids a card charge on its terminal; without it a charged card stays until voided on the device. */
  onVoidCharge?: (request: TerminalVoidRequest) => Promise<TerminalVoidResult>;
}

export const NO_AMOUNT = 'Indique primero el monto que se cobra.';
export const NO_RATE = 'No hay tasa USD/Bs vigente: no se puede cobrar.';
export const ALREADY_COVERED = 'El cobro ya está cubierto. Quite un pago si quiere cambiarlo.';
function Line({ label, value, strong }: { label: string; value: string; strong?: boolean }) {
  return (
    <Box sx={{ display: 'flex', justifyContent: 'space-between', gap: 2 }}>
      <Typography variant="body2" sx={{ fontWeight: strong ? 700 : 400 }}>{label}</Typography>
      <Typography variant="body2" sx={{ fontWeight: strong ? 700 : 400 }}>{value}</Typography>
    </Box>
  );
}

export function MultiCurrencyPaymentPanel(props: MultiCurrencyPaymentPanelProps) {
  const {
    documentoBs, modo, tasa, percibeIgtf, pagos, onPagosChange, storeCreditUsd = 0, excluir = [], bloqueado = false,
    rotuloDeLoQueFalta = 'Falta cobrar', quedaDebiendoUsd, methods,
  } = props;
  const headingId = useId();
  const [chosen, setChosen] = useState<string | null>(null);
  const gaveta = useGavetaDeLaCaja(props.cashSessionId);
  const chargeVoid = useChargeVoid({
    methods, onVoidCharge: props.onVoidCharge, onVoided: (payment) => onPagosChange(pagos.filter((p) => p.id !== payment.id)),
  });

  const igtfRate = currentIgtfRate();
  const rateText = formatIgtfRate(igtfRate);
  const coverage = documentoBs > 0 && tasa > 0
    ? computePaymentCoverage(documentoBs, modo, toCoveragePayments(pagos, methods), tasa, percibeIgtf, igtfRate)
    : null;
  const creditLeft = storeCreditLeft(pagos, storeCreditUsd);

  const offered = methods.filter((m) => m.code !== 'CREDITO' && !excluir.includes(m.code)
    && (m.code !== 'CREDITO_FAVOR' || storeCreditUsd > 0.005));
  const allowed = [...new Set([...FIXED_METHODS.map((m) => m.code), ...offered.map((m) => m.code)])]
    .filter((code) => code !== 'CREDITO' && !excluir.includes(code) && (code !== 'CREDITO_FAVOR' || storeCreditUsd > 0.005));

  const choose = (code: string) => {
    if (bloqueado) return;
    if (!coverage) {
      toast.info(tasa > 0 ? NO_AMOUNT : NO_RATE);
      return;
    }
    if (coverage.cubierto) {
      toast.info(ALREADY_COVERED);
      return;
    }
    setChosen(code);
  };

  const submit: SubmitPayment = (method, amountUSD, details, extras) => {
    if (!Number.isFinite(amountUSD) || !(amountUSD > 0)) return false;
    if (method === 'CREDITO_FAVOR' && amountUSD - creditLeft > 0.01) {
      toast.error(`Del crédito a favor quedan ${formatUsd(creditLeft)}: no se puede canjear más.`);
      return false;
    }
    const payment = buildPayment(method, amountUSD, details, extras, methods, newPaymentId(Date.now()));
    if (!payment) return false;
    onPagosChange([...pagos, payment]);
    setChosen(null);
    return true;
  };

  const remove = (id: number) => {
    if (bloqueado) return;
    const payment = pagos.find((p) => p.id === id);
    if (!payment) return;
    if (payment.terminalChargeId) {
      chargeVoid.ask(payment);
      return;
    }
    onPagosChange(pagos.filter((p) => p.id !== id));
  };

  const chosenIsFx = chosen ? carriesIgtf(chosen, methods) : false;
  const chosenBs = coverage && chosen ? amountToCoverWithIgtf(coverage, chosenIsFx, modo, percibeIgtf, igtfRate) : 0;
  const chosenUsd = tasa > 0 ? roundUsd4(chosenBs / tasa) : 0;
  const hasForeign = pagos.some((p) => p.isFx);
  const cashBsHere = pagos.filter((p) => p.method === 'EFECTIVO_BS').reduce((s, p) => s + (Number(p.enteredBs) || 0), 0);
  const expectedBs = gaveta.data?.totals.expectedBs;
  const drawerBs = expectedBs == null ? null : roundCents(expectedBs + cashBsHere);

  return (
    <Box component="section" aria-labelledby={headingId} sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }}>
      {coverage ? (
        <Box role="group" aria-label="Resumen del cobro" sx={{ p: 1.5, borderRadius: 1, bgcolor: 'action.hover', display: 'grid', gap: 0.5 }}>
          <Line label={props.rotulo} value={`${formatBs(coverage.documentoBs)} · ${formatUsd(coverage.documentoBs / tasa)}`} />
          {coverage.igtfBs > 0 && (
            <>
              <Line label={modo === 'documento' ? `IGTF (${rateText}) por pagar en divisa` : `IGTF (${rateText}) encima de lo pagado en divisa`}
                value={formatBs(coverage.igtfBs)} />
              <Line label={modo === 'documento' ? 'Total a cobrar' : 'Cobrado, con el IGTF'} value={formatBs(coverage.totalBs)} strong />
            </>
          )}
          <Line label={rotuloDeLoQueFalta} strong
            value={coverage.faltaBs > 0 ? `${formatBs(coverage.faltaBs)} · ${formatUsd(coverage.faltaUsd)}` : `${formatBs(0)} · cubierto`} />
          {quedaDebiendoUsd != null && (quedaDebiendoUsd > 0.005
            ? <Line label="Después del abono, queda debiendo" value={formatUsd(quedaDebiendoUsd)} />
            : <Line label="Después del abono, la deuda queda" value="saldada" />)}
          {percibeIgtf && !hasForeign && !coverage.cubierto && (
            <Typography variant="caption" color="text.secondary">
              {modo === 'documento'
                ? `Si paga en divisa, se le suma el IGTF (${rateText}): ${formatBs(roundCents(roundCents(coverage.faltaBs) * igtfRate))} sobre lo que falta.`
                : `Si paga en divisa, el IGTF (${rateText}) va encima, con el mismo medio: para cubrir lo que falta son ${formatBs(amountToCoverWithIgtf(coverage, true, modo, percibeIgtf, igtfRate))}.`}
            </Typography>
          )}
        </Box>
      ) : (
        <Typography variant="body2" color="text.secondary">{tasa > 0 ? NO_AMOUNT : NO_RATE}</Typography>
      )}

      <Typography variant="subtitle2" component="h3" id={headingId}>Con qué paga</Typography>
      <Box sx={{ opacity: bloqueado ? 0.5 : 1 }} aria-disabled={bloqueado}>
        <MethodChooser methods={offered} selected={chosen} onSelect={choose} allowedMethods={allowed} disabled={bloqueado} />
      </Box>
      <Box sx={{ opacity: bloqueado ? 0.5 : 1 }} aria-disabled={bloqueado}>
        <PaymentList payments={pagos} onRemove={remove} />
      </Box>

      {coverage && coverage.vueltoBs > 0 && drawerBs !== null && coverage.vueltoBs - drawerBs > 0.01 ? (
        <Typography variant="body2" color="warning.main">
          {`Vuelto en efectivo: ${formatBs(coverage.vueltoBs)}, en bolívares. El sistema tiene ${formatBs(drawerBs)} en la gaveta. Si la gaveta sí los tiene, cobre y registre la carga de efectivo (Caja → Carga / retiro): hasta que la registre, el arqueo va a mostrar un faltante de ${formatBs(roundCents(coverage.vueltoBs - drawerBs))}.`}
        </Typography>
      ) : coverage && coverage.vueltoBs > 0 && (
        <Typography variant="body2">{`Vuelto en efectivo: ${formatBs(coverage.vueltoBs)}. Entrégueselo en bolívares, de la gaveta.`}</Typography>
      )}
      {coverage && coverage.redondeoBs > 0 && (
        <Typography variant="body2" color="text.secondary">
          {`Redondeo del dólar: ${formatBs(coverage.redondeoBs)} a favor de la empresa. El pago en divisas va con el centavo que cubre (uno menos no alcanzaba): no es vuelto y no se entrega.`}
        </Typography>
      )}
      {coverage && coverage.sePasaBs > 0 && (
        <Typography variant="body2" color="error">
          {`Los pagos pasan lo que se cobra por ${formatBs(coverage.sePasaBs)}, y no es efectivo ni el centavo que cubre: así no se cobra. Quite el último pago y cárguelo por lo que falta.`}
        </Typography>
      )}

      {chosen && coverage && (
        <PaymentEntryDialog
          open
          onClose={() => setChosen(null)}
          title={`Falta cobrar: ${formatBs(chosenBs)} · ${formatUsd(chosenUsd)}`}
          method={chosen}
          methodConfig={methods.find((m) => m.code === chosen) ?? null}
          posTerminals={methods.filter((m) => m.kind === 'punto_venta')}
          remainingUSD={chosenUsd}
          remainingBsExact={chosenBs}
          exchangeRate={tasa}
          customer={props.customer ?? null}
          onSubmit={submit}
          storeCreditUsd={creditLeft}
          onChargeCard={props.onChargeCard}
          pinpads={props.pinpads}
          terminalAsksAccount={props.terminalAsksAccount}
          terminalBrand={props.terminalBrand}
          validacionesEnLaVenta={pagos.flatMap((p) => (p.paymentValidationId ? [p.paymentValidationId] : []))}
          cashSessionId={props.cashSessionId ?? null}
        />
      )}

      {chargeVoid.dialog}
    </Box>
  );
}
