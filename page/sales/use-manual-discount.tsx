// The manual discount of a cart line: the dialog with the configured ceiling, then the
// supervisor's PIN, then the discount on the line. Removing it needs no supervisor.
import { useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { getLocalSettingNumber } from '../local-db/settings';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import type { CartLine } from './cart-state';
import { fractionToPercent } from './line-discount';
import { Dormant } from './dormant';
import { LineDiscountDialog } from './line-discount-dialog';
import { maxManualPercentFromSetting } from './line-promotions';
import type { Cart } from './use-cart';

export const MANUAL_DISCOUNT_SETTING = 'pos_max_manual_discount_pct';

interface Request {
  line: CartLine;
  percent: number;
  reason: string;
}

export function useManualDiscount({ cart, cashierId, focusSearch }: { cart: Cart; cashierId: string | null; focusSearch?: () => void }) {
  const [line, setLine] = useState<CartLine | null>(null);
  const [maxPercent, setMaxPercent] = useState(100);
  const [request, setRequest] = useState<Request | null>(null);

  /** The discount button of a line; not in return mode. */
  const open = async (target: CartLine) => {
    if (cart.returnMode.active) return;
    try {
      setMaxPercent(maxManualPercentFromSetting(await getLocalSettingNumber(MANUAL_DISCOUNT_SETTING)));
    } catch (e) {
      // The ceiling read before stays in place.
      console.error('[descuentos]', 'no se pudo leer el máximo del descuento manual', e);
    }
    setLine(target);
  };
  const done = () => {
    setRequest(null);
    focusSearch?.();
  };

  const dialogs: ReactNode = (
    <>
      <Dormant open={line !== null}>
      <LineDiscountDialog
        open={line !== null}
        targetLabel={line?.name ?? 'Línea del carrito'}
        currentPercent={fractionToPercent(line?.manualDiscount)}
        maxPercent={maxPercent}
        promoPercent={fractionToPercent(line?.promoDiscount)}
        promoName={line?.promoName ?? null}
        onCancel={() => {
          setLine(null);
          focusSearch?.();
        }}
        onClear={() => {
          if (line) cart.clearManualDiscount(line.productId);
          setLine(null);
          toast.success('Descuento manual quitado.');
          focusSearch?.();
        }}
        onConfirm={(percent, reason) => {
          if (line) setRequest({ line, percent, reason });
          setLine(null);
        }}
      />
      </Dormant>
      <Dormant open={request !== null}>
      <AuthorizationDialogFor
        open={request !== null}
        cashierId={cashierId}
        reason={request ? `aplicar un descuento manual de ${Math.round(request.percent)}%` : ''}
        requiredPermission="pos.discount.override"
        onCancel={done}
        onSuccess={(authorizedBy) => {
          if (request) {
            cart.setManualDiscount(request.percent / 100, {
              productId: request.line.productId, authorizedByUserId: authorizedBy, ...(request.reason ? { reason: request.reason } : {}),
            });
            toast.success('Descuento manual aplicado (autorizado por supervisor).');
          }
          done();
        }}
      />
      </Dormant>
    </>
  );
  return { open, dialogs };
}
