// The rules of the manual line discount a supervisor authorises: what the typed percent
// and reason give, and the hint under the field. Pure, so the dialog stays thin.

export type ManualDiscountCheck =
  | { ok: true; percent: number; fraction: number; reason: string }
  | { ok: false; error: string };

/** Reads "12,5" as well as "12.5"; NaN when it is not a number. */
export function readPercent(text: string): number {
  const t = text.trim().replace(',', '.');
  return t === '' ? NaN : Number(t);
}

export function checkManualDiscount(percentText: string, reason: string, maxPercent: number): ManualDiscountCheck {
  const percent = readPercent(percentText);
  if (!Number.isFinite(percent) || !(percent > 0)) return { ok: false, error: 'Ingrese un porcentaje mayor a 0.' };
  if (percent > maxPercent) {
    return {
      ok: false,
      error: maxPercent < 100
        ? `El máximo autorizable es ${maxPercent}%. Se cambia desde Configuración en el administrativo.`
        : 'El descuento no puede superar el 100%.',
    };
  }
  const trimmed = reason.trim();
  if (trimmed.length < 4) return { ok: false, error: 'Escriba el motivo del descuento (mínimo 4 caracteres).' };
  return { ok: true, percent, fraction: Math.min(1, Math.max(0, percent / 100)), reason: trimmed };
}

/** The field's hint: a manual discount not above the promotion changes nothing. */
export function manualDiscountHint(percentText: string, promoPercent: number | null, maxPercent: number): string | null {
  const percent = readPercent(percentText);
  if (promoPercent !== null && promoPercent > 0 && percent > 0 && percent <= promoPercent) {
    return `Menor que la promoción: se mantiene el −${promoPercent}% que ya tenía.`;
  }
  return maxPercent < 100 ? `Máximo autorizable: ${maxPercent}%` : null;
}

/** A fraction shown as a percent with at most 2 decimals, or null when there is none. */
export function fractionToPercent(fraction: number | null | undefined): number | null {
  if (fraction === null || fraction === undefined || !(fraction > 0)) return null;
  return Math.round(fraction * 100 * 100) / 100;
}
