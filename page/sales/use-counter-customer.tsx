// The sale's customer at the sales screen: attaching and registering, the clinical alerts
// shown once per customer, the reserved-goods warning once per document, the chip with
// "VER PERFIL" and the profile drawer. The screen mounts the pieces this hook returns.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { ClinicalProfileDrawer } from './clinical-profile-drawer';
import { clinicalKeys, useCounterClinicalProfile } from './clinical-queries';
import { ATTACH_TOAST, useCustomerAttach } from './customer-attach';
import { CustomerChip } from './customer-chip';
import { parseDocument } from './customer-document';
import { CustomerRegistrationForm } from './customer-registration-form';
import { Dormant } from './dormant';
import type { CartCustomer } from './customers-at-counter';
import { reservedGoodsWarning } from './reservations';
import type { Cart } from './use-cart';

export const CLINICAL_ALERTS_TOAST = 'clinical-alerts';
const ALERTS_MS = 7_000;
const RESERVED_MS = 12_000;

/** Shows a customer's alerts when the attached id changes to them; detaching forgets who was alerted. */
export function useClinicalAlerts(customerId: string | null, alerts: readonly string[] | undefined): void {
  const alerted = useRef<string | null>(null);
  useEffect(() => {
    if (customerId === null) alerted.current = null;
  }, [customerId]);
  useEffect(() => {
    if (!customerId || !alerts || alerts.length === 0 || alerted.current === customerId) return;
    alerted.current = customerId;
    toast.warning(alerts.join(' · '), { id: CLINICAL_ALERTS_TOAST, duration: ALERTS_MS });
  }, [customerId, alerts]);
}

/** Warns once per document about goods set aside for the customer in this branch. */
export function useReservedGoodsWarning(customer: CartCustomer | null, branchId: string | null, returning: boolean): void {
  const warned = useRef(new Set<string>());
  const doc = customer?.doc ?? null;
  const name = customer?.name ?? null;
  useEffect(() => {
    if (!doc || !branchId || returning || !parseDocument(doc) || warned.current.has(doc)) return;
    warned.current.add(doc);
    void reservedGoodsWarning(branchId, { doc, name }).then((text) => {
      if (text) toast.warning(text, { duration: RESERVED_MS });
    });
  }, [doc, name, branchId, returning]);
}

export interface CounterCustomerOptions {
  cart: Cart;
  branchId: string | null;
  focusSearch: () => void;
  /** "Cargar récipe" in the profile, with what to do once it is saved; absent, the button is not offered. */
  onLoadPrescription?: (customer: { id: string; name: string | null }, onSaved: () => void) => void;
}

export function useCounterCustomer({ cart, branchId, focusSearch, onLoadPrescription }: CounterCustomerOptions) {
  const queryClient = useQueryClient();
  const attach = useCustomerAttach(cart);
  const customer = cart.customer;
  const returning = cart.returnMode.active;
  const customerId = customer?.id ?? null;
  const profile = useCounterClinicalProfile(customerId);
  const [profileOpen, setProfileOpen] = useState(false);
  useClinicalAlerts(customerId, profile.data?.alerts);
  useReservedGoodsWarning(customer, branchId, returning);

  // The chip's handlers stay the same functions (each calls the latest), so a scan does not draw the chip again.
  const latest = useRef({ cart, focusSearch });
  latest.current = { cart, focusSearch };
  const chipHandlers = useMemo(() => ({
    onRemove: () => {
      latest.current.cart.removeCustomer();
      latest.current.focusSearch();
    },
    onViewProfile: () => {
      // The drawer lists the alerts and names the customer; those toasts would cover its close button.
      toast.dismiss(CLINICAL_ALERTS_TOAST);
      toast.dismiss(ATTACH_TOAST);
      setProfileOpen(true);
    },
  }), []);
  const reloadProfile = () => void queryClient.invalidateQueries({ queryKey: clinicalKeys.profile(customerId) });

  const chip = (
    <CustomerChip
      customer={customer} returnMode={returning} hasAlerts={(profile.data?.alerts.length ?? 0) > 0} {...chipHandlers}
    />
  );
  const form = attach.registering === null ? null : (
    <CustomerRegistrationForm
      key={attach.registering} doc={attach.registering}
      onSubmit={async (input) => {
        const notice = await attach.register(input);
        if (notice.level !== 'error') focusSearch();
      }}
      onCancel={() => {
        attach.cancelRegistration();
        focusSearch();
      }}
    />
  );
  const drawerOpen = profileOpen && customerId !== null;
  const drawer = (
    <Dormant open={drawerOpen}>
    <ClinicalProfileDrawer
      open={drawerOpen} profile={profile.data} loading={profile.isLoading} error={profile.error}
      onClose={() => {
        setProfileOpen(false);
        focusSearch();
      }}
      onSaved={reloadProfile}
      {...(onLoadPrescription
        ? { onLoadPrescription: (id: string) => onLoadPrescription({ id, name: profile.data?.customer.fullName || customer?.name || null }, reloadProfile) }
        : {})}
    />
    </Dormant>
  );
  return { attach, chip, form, drawer, searchDisabled: attach.registering !== null };
}
