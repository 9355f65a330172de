// What the payment entry dialog takes from its host and hands back: its props, the card
// charge it asks of the host, and the slots where the bank validation and the
// mobile-payment refund forms plug in.
import type { ReactNode } from 'react';
import type { DrawerBill } from '../cash/bill-rows';
import type { PaymentExtra } from './payment';
import type { BankAccount, PaymentMethod } from './payment-method';

export type CardType = 'debito' | 'credito';

/** Accepts or refuses a payment; a refusal leaves the dialog open with its fields. */
export type SubmitPayment = (method: string, amountUSD: number, details: string, extras?: PaymentExtra) => boolean;

export interface CardChargeRequest {
  amountBs: number;
  cardType: CardType;
  terminal: PaymentMethod;
  terminalLabel: string;
  /** The provider's brand, drawn by the host. */
  brand?: ReactNode;
  /** The terminal asks the account type on its own screen. */
  askAccount: boolean;
  customerDoc: string | null;
}

export interface CardChargeResult {
  approved: boolean;
  /** The card type the terminal reports, which may differ from the method chosen. */
  cardType?: CardType;
  chargeId?: string;
  message?: string;
  reference?: string;
}

/** A card pin pad this till has active, by its provider. */
export interface PinpadService {
  provider: string;
  /** The provider's name as the cashier knows it. */
  name: string;
}

/** What a bank validation (or a mobile-payment refund) form receives in place of manual entry. */
export interface BankFormSlotProps {
  method: 'PAGO_MOVIL' | 'TRANSFERENCIA';
  remainingBs: number | null;
  customerDoc: string | null;
  bsEntryToUsd: (bs: number) => number;
  validacionesEnLaVenta: readonly string[];
  /** The receiving account's box, to show beside the form. */
  accountBox: ReactNode;
  /** The manual form, for the validation form's fallback. */
  manualForm: ReactNode;
  /** Goes through the same over-the-owed check as the manual form. */
  submit: (amountUSD: number, details: string, extras?: PaymentExtra) => boolean;
  /** Hands over a payment the form already checked against what is owed (a bank-validated one may pass it by a cent). */
  submitChecked: (amountUSD: number, details: string, extras?: PaymentExtra) => boolean;
}

export interface PaymentEntryDialogProps {
  method: string;
  methodConfig?: PaymentMethod | null;
  /** The branch's card terminals: the methods of kind "punto_venta". */
  posTerminals?: readonly PaymentMethod[];
  remainingUSD: number;
  remainingBsExact?: number | null;
  /** Dollar rate. */
  exchangeRate: number | null | undefined;
  customer?: { doc: string } | null;
  onSubmit: SubmitPayment;
  storeCreditUsd?: number;
  returnMode?: boolean;
  /** Count per dollar denomination in the drawer. */
  usdStock?: Readonly<Record<number, number>>;
  enGaveta?: readonly DrawerBill[];
  elegidos?: readonly string[];
  onSetElegidos?: (elegidos: string[]) => void;
  /** Charges through the card provider; without it the card form is the manual entry. */
  onChargeCard?: (request: CardChargeRequest) => Promise<CardChargeResult>;
  terminalAsksAccount?: boolean;
  /** Draws a provider's brand. */
  terminalBrand?: (provider: string) => ReactNode;
  /** Validation ids already used in this sale. */
  validacionesEnLaVenta?: readonly string[];

  // Hosting and the till's configuration.
  open?: boolean;
  onClose?: () => void;
  title?: ReactNode;
  /** The pharmacy's accounts, for the box that says where to pay. */
  bankAccounts?: readonly BankAccount[];
  /** The pin pads this till has active. */
  pinpads?: readonly PinpadService[];
  /** Card voucher fields left out ("pos_omit_card_details"). */
  omitCardDetails?: boolean;
  /** The till shift, for the remembered batch number of a terminal. */
  cashSessionId?: string | null;
  /** The euro rate when the host has it; read from the euro rate query otherwise. */
  euroRate?: number | null;
  /** The bank validation form, when the branch validates this method's payments; null falls back to manual entry. */
  renderBankValidation?: (slot: BankFormSlotProps) => ReactNode;
  /** The refund form of a mobile payment in return mode. */
  renderMobileRefund?: (slot: BankFormSlotProps) => ReactNode;
}
