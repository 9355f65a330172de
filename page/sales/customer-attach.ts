// The customer a typed document attaches to the sale: the till's copy first, else the
// back end, else the bare document with a warning (an outage, or a customer to register).
// A valid document picked as new is looked up again, a deactivated customer brought back,
// else registered. `decideCustomerAttach` decides without touching the cart; `useCustomerAttach` applies it.
import { useCallback, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { isRetryableBackendError } from '../backend/errors';
import { documentText, parseDocument } from './customer-document';
import { registerCustomerAtCounter, REACTIVATED_MS, type CustomerRegistration } from './counter-customer';
import {
  lookUpCustomerByDocument, reactivateInactiveCustomer, REACTIVATED_CUSTOMER_MESSAGE, type CartCustomer,
} from './customers-at-counter';
import type { Cart } from './use-cart';

/** What the cashier is told once the customer is attached. */
export interface AttachNotice {
  level: 'success' | 'info' | 'warning' | 'error';
  text: string;
  durationMs?: number;
}

/** The customer found, the document to attach without id (the cart's "Nuevo Cliente"), or a document to register. */
export type AttachDecision =
  | { attach: 'customer'; customer: CartCustomer; notice: AttachNotice }
  | { attach: 'document'; doc: string; notice: AttachNotice }
  | { attach: 'register'; doc: string };

const WARNING_MS = 6_000;

export const attachedText = (name: string) => `Cliente asociado: ${name}`;
export const alreadyRegisteredText = (name: string) => `Cliente ya registrado: ${name}`;
export const attachedLocallyText = (text: string) => `Cliente asociado localmente (${text}).`;
export const offlineUnknownText = (doc: string) =>
  `Sin internet y cliente ${doc} no está en cache local. La venta seguirá como anónima.`;
export const notFoundText = (doc: string) =>
  `Cliente ${doc} no encontrado. Regístrelo para asociarlo a la venta: si estaba desactivado, se reactiva su ficha.`;

/**
 * `known`: a document typed and picked as a customer. `new`: a valid document the
 * search box did not know, looked up once more before it counts as unknown; a
 * customer found then was already registered.
 */
export async function decideCustomerAttach(text: string, pick: 'known' | 'new'): Promise<AttachDecision> {
  const typed = text.trim();
  const parsed = parseDocument(typed);
  if (!parsed) return { attach: 'document', doc: typed, notice: { level: 'info', text: attachedLocallyText(typed) } };
  const { customer, failure } = await lookUpCustomerByDocument(typed);
  if (customer) {
    const said = pick === 'new' ? alreadyRegisteredText(customer.name) : attachedText(customer.name);
    return { attach: 'customer', customer, notice: { level: 'success', text: said } };
  }
  const doc = documentText(parsed);
  if (pick === 'new') return reactivateOrRegister(doc);
  // A customer attached by document alone has no id: the sale posts without one.
  const warning = isRetryableBackendError(failure) ? offlineUnknownText(doc) : notFoundText(doc);
  return { attach: 'document', doc, notice: { level: 'warning', text: warning, durationMs: WARNING_MS } };
}

/** A deactivated customer comes back; else the document goes to the registration form. */
async function reactivateOrRegister(doc: string): Promise<AttachDecision> {
  try {
    const customer = await reactivateInactiveCustomer(doc);
    if (customer) {
      return { attach: 'customer', customer, notice: { level: 'info', text: REACTIVATED_CUSTOMER_MESSAGE, durationMs: REACTIVATED_MS } };
    }
  } catch (error) {
    // The back end refused to bring it back: registering it is the cashier's way on.
    console.warn('[clientes] el servidor no reactivó el cliente:', error instanceof Error ? error.message : error);
  }
  return { attach: 'register', doc };
}

/** One attach notice at a time: a newer one replaces it, and opening the profile takes it away. */
export const ATTACH_TOAST = 'customer-attach';

export function showAttachNotice(notice: AttachNotice): void {
  const options = { id: ATTACH_TOAST, ...(notice.durationMs === undefined ? {} : { duration: notice.durationMs }) };
  if (notice.level === 'success') toast.success(notice.text, options);
  else if (notice.level === 'warning') toast.warning(notice.text, options);
  else if (notice.level === 'error') toast.error(notice.text, options);
  else toast.info(notice.text, options);
}

export type CustomerAttachCart = Pick<Cart, 'attachCustomer' | 'assignCustomerByDoc'>;

export interface CustomerAttach {
  /** The search box's customer row, or a document and Enter. */
  attachByDocument: (text: string) => Promise<AttachNotice | null>;
  /** The search box's "register" row for a valid document it did not know. */
  attachNewDocument: (doc: string) => Promise<AttachNotice | null>;
  /** A look-up is running. */
  attaching: boolean;
  /** The document whose registration form is open, or null. */
  registering: string | null;
  /** The form's "Registrar": attaches and closes it, or keeps it open with the refusal. */
  register: (input: CustomerRegistration) => Promise<AttachNotice>;
  cancelRegistration: () => void;
}

/**
 * Attaches through the cart and tells the cashier. Only the latest document typed
 * is attached: an earlier look-up that answers late is dropped (and resolves null).
 */
export function useCustomerAttach(cart: CustomerAttachCart): CustomerAttach {
  const cartRef = useRef(cart);
  cartRef.current = cart;
  const latest = useRef(0);
  const [running, setRunning] = useState(0);
  const [registering, setRegistering] = useState<string | null>(null);

  const run = useCallback(async (text: string, pick: 'known' | 'new'): Promise<AttachNotice | null> => {
    const turn = ++latest.current;
    setRunning((n) => n + 1);
    try {
      const decision = await decideCustomerAttach(text, pick);
      if (turn !== latest.current) return null;
      if (decision.attach === 'register') {
        setRegistering(decision.doc);
        return null;
      }
      if (decision.attach === 'customer') cartRef.current.attachCustomer(decision.customer);
      else cartRef.current.assignCustomerByDoc(decision.doc);
      showAttachNotice(decision.notice);
      return decision.notice;
    } finally {
      setRunning((n) => n - 1);
    }
  }, []);

  const register = useCallback(async (input: CustomerRegistration): Promise<AttachNotice> => {
    const outcome = await registerCustomerAtCounter(input);
    if (outcome.attach) {
      cartRef.current.attachCustomer(outcome.attach);
      setRegistering(null);
    }
    showAttachNotice(outcome.notice);
    return outcome.notice;
  }, []);

  return useMemo(() => ({
    attachByDocument: (text: string) => run(text, 'known'),
    attachNewDocument: (doc: string) => run(doc, 'new'),
    attaching: running > 0,
    registering,
    register,
    cancelRegistration: () => setRegistering(null),
  }), [run, running, registering, register]);
}
