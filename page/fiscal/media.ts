// The printer's fiscal payment media: which medium a till payment method closes in, and
// the printer's factory names of the media, so the X report reads like the till.

export interface FiscalMediumSource {
  fiscalMedium?: number | null;
  code?: string | null;
  method?: string | null;
  kind?: string | null;
  currency?: string | null;
  isFx?: boolean | null;
}

export const FISCAL_MEDIUM_BY_METHOD: Readonly<Record<string, number>> = Object.freeze({
  EFECTIVO_BS: 1,
  EFECTIVO_USD: 2,
  EFECTIVO_EUR: 3,
  PAGO_MOVIL: 4,
  TRANSFERENCIA: 5,
  ZELLE: 6,
  CREDITO_FAVOR: 7,
  TDD: 13,
  TDC: 14,
  CREDITO: 19,
});

/** Medium 20, the printer's first foreign-currency medium: IGTF printers declare divisas there. */
export const FOREIGN_CURRENCY_MEDIUM = 20;

const upper = (value: string | null | undefined) => (value ?? '').trim().toUpperCase();

/** The payment's own medium when it is 1 to 24, else its method's, else its kind's. */
export function fiscalMediumOf(payment: FiscalMediumSource): number {
  const own = typeof payment.fiscalMedium === 'number' && Number.isFinite(payment.fiscalMedium)
    ? Math.round(payment.fiscalMedium) : 0;
  if (own >= 1 && own <= 24) return own;
  const byMethod = FISCAL_MEDIUM_BY_METHOD[upper(payment.code ?? payment.method)];
  if (byMethod !== undefined) return byMethod;
  const kind = (payment.kind ?? '').trim().toLowerCase();
  switch (kind) {
    case '':
    case 'efectivo': {
      const currency = upper(payment.currency);
      if (currency === 'EUR') return 3;
      return currency === 'USD' || payment.isFx ? 2 : 1;
    }
    case 'pago_movil': return 4;
    case 'transferencia': return 5;
    case 'billetera': return 6;
    case 'tarjeta':
    case 'punto_venta': return 13;
    default: return 1;
  }
}

/** The printer's factory name of a medium (clamped to 1..24). */
export function fiscalMediumLabel(medium: number): string {
  const n = Math.min(24, Math.max(1, Number.isFinite(medium) ? Math.round(medium) : 1));
  if (n <= 6) return `EFECTIVO ${n}`;
  if (n <= 12) return `CHEQUE ${n - 6}`;
  if (n <= 18) return `TARJETA ${n - 12}`;
  if (n === 19) return 'TICKET 1';
  return `DIVISA ${n - 19}`;
}

const isForeignMethod = (method: FiscalMediumSource): boolean =>
  Boolean(method.isFx) || ['USD', 'EUR'].includes(upper(method.currency));

/** The medium a method prints in (20 for foreign currency on a printer programmed for IGTF), with its label. */
export function fiscalMediumWithLabel(method: FiscalMediumSource, igtfEnabled: boolean): { medium: number; label: string } {
  const medium = igtfEnabled && isForeignMethod(method) ? FOREIGN_CURRENCY_MEDIUM : fiscalMediumOf(method);
  return { medium, label: fiscalMediumLabel(medium) };
}
