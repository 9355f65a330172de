// Parking at the counter: F8 and its refusals, the reference dialog, recovering a parked
// sale at today's prices (one at a time), the parked-sales list with its discard behind
// a supervisor's PIN, the branch tray and the header line that counts them.
import Link from '@mui/material/Link';
import { useCallback, useRef, useState } from 'react';
import { toast } from 'sonner';
import { AuthorizationDialog } from '../shell/authorization-dialog';
import { takenText } from './branch-tray';
import { Dormant } from './dormant';
import type { SuspendedTicket } from './cart-state';
import { priceChangeText, quotedKeptText, recoveryPrices, repriceParkedLines } from './parked-repricing';
import { ParkedSalesDialog } from './parked-sales-dialog';
import { deserializeQuotedPricing, serializeQuotedPricing, type QuotedPricing } from './parked-sales';
import { CHANGE_ALREADY_SENT, EMITTING } from './sales-screen-rules';
import { SuspendDialog } from './suspend-dialog';
import { useBranchTray } from './use-branch-tray';
import type { Cart } from './use-cart';

export const EMPTY_CART = 'El carrito está vacío.';
export const BUSY_RECOVER = 'Hay una venta en curso. Parquéela (F8) o límpiela antes de recuperar otra.';
export const BUSY_TAKE = 'Hay una venta en curso. Parquéela (F8) o límpiela antes de tomar otra.';
export const RECOVERED = 'Venta recuperada.';
export const DISCARD_PERMISSION = 'pos.line.remove';
export const parkedText = (ref: string) => `Venta parqueada: ${ref}`;

/** The quote and reservation in progress, for the quotes work to plug in; the screen has none yet. */
export interface ParkingQuoteSlot {
  current: () => { quotedPricing: QuotedPricing | null; reservationId: string | null };
  forget: () => void;
  restore: (quotedPricing: QuotedPricing | null, reservationId: string | null) => void;
}

export interface ParkingOptions {
  cart: Cart;
  till: { terminalId: string | null; branchId: string | null; cajeroId: string | null; cashierName: string | null };
  /** A change by mobile payment already went out. */
  changeSent: boolean;
  /** A checkout is running. */
  processing: boolean;
  focusSearch: () => void;
  quotes?: ParkingQuoteSlot;
}

/** Why the sale on screen cannot be parked now, or null. */
export function parkRefusal(s: { changeSent: boolean; processing: boolean; lineCount: number }): string | null {
  if (s.changeSent) return CHANGE_ALREADY_SENT;
  if (s.processing) return EMITTING;
  if (s.lineCount === 0) return EMPTY_CART;
  return null;
}

export function useParking(o: ParkingOptions) {
  const { cart, till } = o;
  const latest = useRef(o);
  latest.current = o;
  const tray = useBranchTray(cart, till);
  const [asking, setAsking] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const [discarding, setDiscarding] = useState<SuspendedTicket | null>(null);

  const parkUnder = useCallback((reference: string) => {
    const { cart: c, quotes, focusSearch } = latest.current;
    const held = quotes?.current() ?? { quotedPricing: null, reservationId: null };
    c.suspend(reference, { quotedPricing: serializeQuotedPricing(held.quotedPricing), reservationId: held.reservationId });
    quotes?.forget();
    toast.success(parkedText(reference));
    focusSearch();
  }, []);

  const park = useCallback(() => {
    const { cart: c, changeSent, processing } = latest.current;
    if (c.returnMode.active) return;
    const refusal = parkRefusal({ changeSent, processing, lineCount: c.lines.length });
    if (refusal) {
      toast.error(refusal);
      return;
    }
    if (c.customer) parkUnder(c.customer.doc);
    else setAsking(true);
  }, [parkUnder]);

  // One recovery at a time: a double click or a second pick while prices are asked loads nothing twice.
  const recovering = useRef(false);
  const recoverTicket = useCallback(async (ticket: SuspendedTicket, fromTray: boolean): Promise<boolean> => {
    if (recovering.current) return false;
    if (latest.current.cart.lines.length > 0) {
      toast.error(BUSY_RECOVER);
      return false;
    }
    recovering.current = true;
    try {
      const prices = await recoveryPrices(ticket.lines, latest.current.till.branchId);
      const { cart: c, quotes, focusSearch } = latest.current;
      // The cashier may have started another sale during the wait.
      if (c.lines.length > 0) {
        toast.error(BUSY_RECOVER);
        return false;
      }
      const quote = deserializeQuotedPricing(ticket.context?.quotedPricing);
      const repriced = repriceParkedLines(ticket.lines, prices, quote, ticket.customer);
      c.recover(ticket.id, { ...ticket, lines: repriced.lines });
      quotes?.restore(quote, ticket.context?.reservationId ?? null);
      if (!fromTray) toast.success(RECOVERED);
      const changed = priceChangeText(repriced.changes);
      if (changed) toast.warning(changed, { duration: 15_000 });
      const kept = quotedKeptText(repriced.quoted, quote?.quoteNumber ?? null);
      if (kept) toast.info(kept, { duration: 10_000 });
      focusSearch();
      return true;
    } finally {
      recovering.current = false;
    }
  }, []);

  const recoverById = useCallback((id: string) => {
    const ticket = latest.current.cart.suspendedTickets.find((t) => t.id === id);
    if (ticket) void recoverTicket(ticket, false);
  }, [recoverTicket]);

  const { tomar } = tray;
  const take = useCallback(async (id: string) => {
    if (latest.current.cart.lines.length > 0) {
      toast.error(BUSY_TAKE);
      return;
    }
    const got = await tomar(id);
    if (!got) return;
    if (!(await recoverTicket(got.ticket, true))) {
      // Taken is taken: a sale that cannot load now waits among this till's parked sales.
      latest.current.cart.addSuspended(got.ticket);
      return;
    }
    setListOpen(false);
    toast.success(takenText(got.de));
    if (got.de.nota) toast.info(`Nota de la otra caja: ${got.de.nota}`, { duration: 12_000 });
  }, [tomar, recoverTicket]);

  const openList = useCallback(() => {
    if (!latest.current.cart.returnMode.active) setListOpen(true);
  }, []);

  const parkedCount = cart.suspendedTickets.length;
  const waiting = tray.enEspera.filter((e) => !e.deEstaCaja).length;
  const headerLine = parkedCount + waiting === 0 ? null : (
    <Link component="button" variant="body2" onClick={openList} sx={{ px: 1.5, py: 0.5, textAlign: 'left' }}>
      {[
        parkedCount > 0 ? `${parkedCount} ${parkedCount === 1 ? 'ticket parqueado' : 'tickets parqueados'}` : null,
        waiting > 0 ? `${waiting} en espera de otra caja` : null,
        'ver la lista (Shift+F8)',
      ].filter(Boolean).join(' · ')}
    </Link>
  );

  const dialogs = (
    <>
      <Dormant open={asking}>
      <SuspendDialog
        open={asking}
        onCancel={() => {
          setAsking(false);
          o.focusSearch();
        }}
        onConfirm={(reference) => {
          setAsking(false);
          parkUnder(reference);
        }}
      />
      </Dormant>
      <Dormant open={listOpen}>
      <ParkedSalesDialog
        open={listOpen} tickets={cart.suspendedTickets} cartBusy={cart.lines.length > 0}
        onClose={() => {
          setListOpen(false);
          o.focusSearch();
        }}
        onRecover={(ticket) => void recoverTicket(ticket, false)}
        onRequestDiscard={setDiscarding}
        bandeja={{ ...tray, tomar: take }}
      />
      </Dormant>
      <Dormant open={discarding !== null}>
      <AuthorizationDialog
        open={discarding !== null} requiredPermission={DISCARD_PERMISSION}
        reason={`descartar la venta parqueada ${discarding?.docRef ?? ''}`}
        onCancel={() => setDiscarding(null)}
        onSuccess={() => {
          if (discarding) {
            cart.discardSuspended(discarding.id);
            toast.success(`Parqueada descartada: ${discarding.docRef}`);
          }
          setDiscarding(null);
        }}
      />
      </Dormant>
    </>
  );

  return { park, openList, recoverById, headerLine, dialogs, tray };
}
