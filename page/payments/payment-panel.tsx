// The sales screen's payment panel: the customer's store credit, the method buttons and
// their digit keys, the entry dialog with the checks a payment meets before it joins the
// sale, the payments, the change block and the buttons that end or park the sale. In
// return mode the same panel collects the refunds. The cart and its totals come as props.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { memo, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import type { DrawerBill } from '../cash/bill-rows';
import { formatBs, formatUsd } from '../model/formats';
import type { CartCustomer } from '../sales/customers-at-counter';
import { ChangeInBills } from './change-in-bills';
import { changePlanReady, type ChangeComposer } from './change-plan';
import { chooserMethods, MethodChooser } from './method-chooser';
import type { Payment } from './payment';
import { PaymentEntryDialog } from './payment-entry-dialog';
import type { PaymentEntryDialogProps, SubmitPayment } from './payment-entry-types';
import { PaymentList } from './payment-list';
import type { PaymentMethod } from './payment-method';
import {
  acceptPayment, checkoutEnabled, entryDialogTitle, methodRemaining, openDialogProblem, panelAccount, type PanelTotals,
} from './payment-panel-rules';
import { useMethodHotKeys } from './use-method-hot-keys';

/** The entry dialog's till configuration, passed through untouched. */
export type EntryDialogSettings = Pick<PaymentEntryDialogProps,
  'bankAccounts' | 'pinpads' | 'omitCardDetails' | 'cashSessionId' | 'euroRate' | 'renderBankValidation' | 'renderMobileRefund'>;

export interface PaymentPanelProps {
  totals: PanelTotals;
  customer: CartCustomer | null;
  payments: readonly Payment[];
  isPayable: boolean;
  hasLines: boolean;
  returnMode?: boolean;
  usdStock?: Readonly<Record<number, number>>;
  enGaveta?: readonly DrawerBill[];
  elegidos?: readonly string[];
  onSetElegidos?: (ids: string[]) => void;
  /** The IGTF of the returned sale, fixed in bolivars. */
  igtfDevueltoBsAnclado?: number | null;
  exchangeRate: number | null;
  /** Active methods in their stored order. */
  methods: readonly PaymentMethod[];
  storeCreditUsd?: number;
  /** Credit sales of this till not yet uploaded, in dollars. */
  unsyncedCreditUsd?: number;
  /** What the returned sale left on credit. */
  maxCreditRefundUsd?: number | null;
  unscannedNames?: readonly string[];
  allowedRefundMethods?: readonly string[];
  refundExtraNote?: ReactNode;
  /** The card refund block, drawn by the host. */
  refundToCard?: ReactNode;
  refundMethod?: string | null;
  onRefundMethodChange?: (code: string) => void;
  refundCustomerRegistered?: boolean;
  displayTotalUsd?: number | null;
  onAddPayment: SubmitPayment;
  onRemovePayment: (id: number) => void;
  onSuspend?: () => void;
  onCheckout: () => void;
  processing?: boolean;
  onClearSale?: () => void;
  changeComposer?: ChangeComposer | null;
  onChargeCard?: PaymentEntryDialogProps['onChargeCard'];
  terminalAsksAccount?: boolean;
  terminalBrand?: PaymentEntryDialogProps['terminalBrand'];
  entryDialog?: EntryDialogSettings;
}

export const NO_CUSTOMER_HINT = 'Búsquelo por cédula en el buscador para poder cobrar. Mientras tanto puede seguir agregando productos.';

function refundNote(allowed: readonly string[] | undefined): string {
  const only = (code: string) => allowed?.length === 1 && allowed[0] === code;
  if (only('CREDITO')) return 'Venta a crédito: la devolución reduce la deuda del cliente, no reembolsa efectivo.';
  if (only('CREDITO_FAVOR')) return 'Pagó con crédito a favor: el reembolso vuelve a crédito a favor.';
  if (!allowed || allowed.includes('EFECTIVO_USD')) {
    return 'Los dólares salen en billetes: lo que no cierre con un billete se completa en bolívares. El IGTF se reintegra completo, '
      + 'prorrateado a lo que vuelve, sin importar en qué moneda se pague.';
  }
  return 'El cliente pagó sólo en Bs — no se reembolsa USD efectivo.';
}

// The parts a scan does not change, memoised so the screen's render on each scan skips them.
const NO_CUSTOMER_ALERT = (
  <Alert severity="info">
    <strong>Falta el cliente</strong>
    <Typography variant="body2">{NO_CUSTOMER_HINT}</Typography>
  </Alert>
);

const PanelButtons = memo(function PanelButtons({ returnMode, processing, enabled, onClearSale, onSuspend, onCheckout }: {
  returnMode: boolean; processing: boolean; enabled: boolean; onClearSale?: () => void; onSuspend?: () => void; onCheckout: () => void;
}) {
  return (
    <>
      <Box sx={{ display: 'flex', gap: 1 }}>
        {onClearSale && <Button variant="outlined" color="inherit" onClick={onClearSale}>Limpiar</Button>}
        {!returnMode && onSuspend && <Button variant="outlined" onClick={onSuspend}>F8 — Suspender</Button>}
      </Box>
      <Button variant="contained" size="large" disabled={!enabled} onClick={onCheckout}>
        {returnMode ? (processing ? 'Procesando…' : 'Confirmar Devolución') : (processing ? 'Emitiendo…' : 'F2 — Cobrar')}
      </Button>
    </>
  );
});

export function PaymentPanel(props: PaymentPanelProps) {
  const {
    totals, customer, payments, returnMode = false, exchangeRate: rate, methods, storeCreditUsd = 0, unsyncedCreditUsd = 0,
    unscannedNames = [], changeComposer, processing = false,
  } = props;
  const [chosen, setChosen] = useState<string | null>(null);

  const accountInput = {
    totals, payments, rate, returnMode, displayTotalUsd: props.displayTotalUsd, igtfDevueltoBsAnclado: props.igtfDevueltoBsAnclado, methods,
  };
  const account = panelAccount(accountInput);
  const visible = chooserMethods(methods, returnMode ? props.allowedRefundMethods : undefined);
  const showMethods = returnMode || !!customer;

  const choose = (code: string) => {
    const problem = openDialogProblem({ returnMode, targetUsd: account.targetUsd, covered: account.covered, unscannedNames });
    if (problem) {
      toast.info(problem);
      return;
    }
    if (returnMode) props.onRefundMethodChange?.(code);
    setChosen(code);
  };
  useMethodHotKeys(!returnMode && showMethods && chosen === null, visible.length, (i) => choose(visible[i]!.code));

  const submit: SubmitPayment = (method, amountUSD, details, extras) => {
    const verdict = acceptPayment({
      ...accountInput, account, customer, storeCreditUsd, unsyncedCreditUsd, maxCreditRefundUsd: props.maxCreditRefundUsd,
      refundCustomerRegistered: props.refundCustomerRegistered,
    }, method, amountUSD, details, extras);
    if (!verdict.ok) {
      toast.error(verdict.reason, verdict.duration ? { duration: verdict.duration } : undefined);
      return false;
    }
    if (verdict.warning) toast.warning(verdict.warning, { duration: 7000 });
    const accepted = props.onAddPayment(method, amountUSD, verdict.details, extras);
    if (accepted) setChosen(null);
    return accepted;
  };

  const chosenRemaining = chosen ? methodRemaining(chosen, account, accountInput) : null;
  const chosenConfig = chosen ? methods.find((m) => m.code === chosen) ?? null : null;
  const chosenLabel = chosenConfig?.label ?? visible.find((m) => m.code === chosen)?.label ?? chosen ?? '';
  const enabled = checkoutEnabled({
    processing, returnMode, hasCustomer: !!customer, isPayable: props.isPayable, hasLines: props.hasLines, payments, account,
    changeReady: changeComposer ? changePlanReady(changeComposer) : true,
  });
  const debt = customer?.outstandingBalanceUsd ?? 0;

  return (
    <Box component="section" aria-label="Pago" sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }}>
      {!returnMode && customer && storeCreditUsd > 0.005 && (
        <Alert severity="success" icon={false}>
          <Typography variant="body2">Crédito a Favor Disponible <strong>{formatUsd(storeCreditUsd)}</strong></Typography>
          {debt > 0.005 && (
            <Typography variant="body2">
              {`Este cliente también debe ${formatUsd(debt)}. Puede usar su crédito a favor para bajar la deuda desde «Cobrar deuda».`}
            </Typography>
          )}
        </Alert>
      )}

      <Typography variant="h6" component="h2">{returnMode ? 'Método de Reembolso' : 'Seleccione Método de Pago'}</Typography>

      {!returnMode && unscannedNames.length > 0 && (
        <Alert severity="warning">
          <strong>Falta escanear</strong> {unscannedNames.join(' · ')}
        </Alert>
      )}

      {returnMode && props.refundToCard}
      {showMethods ? (
        <MethodChooser methods={methods} selected={returnMode ? props.refundMethod ?? null : chosen} onSelect={choose}
          allowedMethods={returnMode ? props.allowedRefundMethods : undefined} />
      ) : NO_CUSTOMER_ALERT}
      {returnMode && <Typography variant="body2" color="text.secondary">{refundNote(props.allowedRefundMethods)}</Typography>}
      {returnMode && props.refundExtraNote}

      <Typography variant="subtitle2" component="h3">{returnMode ? 'Reembolsos Aplicados' : 'Pagos Procesados'}</Typography>
      <PaymentList payments={payments} onRemove={props.onRemovePayment} lockTerminalLines={returnMode} returnMode={returnMode} />

      {!returnMode && (totals.redondeoBs ?? 0) >= 0.005 && (
        <Typography variant="body2" color="text.secondary">
          {`Redondeo del dólar: ${formatBs(totals.redondeoBs!)} a favor de la farmacia. El pago en divisas va con el centavo que cubre lo que faltaba (uno menos no alcanzaba): no es vuelto y no se entrega.`}
        </Typography>
      )}
      {!returnMode && (totals.sePasaBs ?? 0) >= 0.005 && (
        <Alert severity="error">
          {`Los pagos pasan el total por ${formatBs(totals.sePasaBs!)}, y no es efectivo ni el centavo que cubre: así no se cobra. Quite el último pago y cárguelo por lo que falta.`}
        </Alert>
      )}
      {!returnMode && changeComposer && <ChangeInBills {...changeComposer} />}

      <PanelButtons
        returnMode={returnMode} processing={processing} enabled={enabled} onClearSale={props.onClearSale} onSuspend={props.onSuspend}
        onCheckout={props.onCheckout}
      />

      {chosen && chosenRemaining && (
        <PaymentEntryDialog
          {...props.entryDialog}
          open
          onClose={() => setChosen(null)}
          title={entryDialogTitle(chosenLabel, returnMode, chosenRemaining, formatBs)}
          method={chosen}
          methodConfig={chosenConfig}
          posTerminals={methods.filter((m) => m.kind === 'punto_venta')}
          remainingUSD={chosenRemaining.remainingUsd}
          remainingBsExact={chosenRemaining.remainingBs}
          exchangeRate={rate}
          customer={customer}
          onSubmit={submit}
          storeCreditUsd={storeCreditUsd}
          returnMode={returnMode}
          usdStock={props.usdStock}
          enGaveta={props.enGaveta}
          elegidos={props.elegidos}
          onSetElegidos={props.onSetElegidos}
          onChargeCard={props.onChargeCard}
          terminalAsksAccount={props.terminalAsksAccount}
          terminalBrand={props.terminalBrand}
          validacionesEnLaVenta={payments.flatMap((p) => (p.paymentValidationId ? [p.paymentValidationId] : []))}
        />
      )}
    </Box>
  );
}
