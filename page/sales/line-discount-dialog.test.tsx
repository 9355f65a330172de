// @vitest-environment jsdom
// The manual discount dialog: its refusals keep it open, the hint warns before a
// discount below the promotion is applied, a valid request reaches the caller.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { checkManualDiscount, fractionToPercent, manualDiscountHint } from './line-discount';
import { LineDiscountDialog } from './line-discount-dialog';

afterEach(cleanup);

describe('the request', () => {
  test.each([
    { percent: 'abc', reason: 'Cliente fiel', error: 'Ingrese un porcentaje mayor a 0.' },
    { percent: '0', reason: 'Cliente fiel', error: 'Ingrese un porcentaje mayor a 0.' },
    { percent: '15,5', reason: 'Cliente fiel', error: 'El máximo autorizable es 15%. Se cambia desde Configuración en el administrativo.' },
    { percent: '12', reason: ' ab ', error: 'Escriba el motivo del descuento (mínimo 4 caracteres).' },
  ])('"$percent" with "$reason" under 15 %: $error', ({ percent, reason, error }) =>
    expect(checkManualDiscount(percent, reason, 15)).toEqual({ ok: false, error }));

  test('above 100 with no configured maximum', () =>
    expect(checkManualDiscount('101', 'Cliente fiel', 100)).toEqual({ ok: false, error: 'El descuento no puede superar el 100%.' }));

  test('a comma is a decimal point; the reason is trimmed', () =>
    expect(checkManualDiscount('12,5', '  Cliente fiel ', 15)).toEqual({ ok: true, percent: 12.5, fraction: 0.125, reason: 'Cliente fiel' }));

  test.each([
    { typed: '8', promo: 10, max: 15, hint: 'Menor que la promoción: se mantiene el −10% que ya tenía.' },
    { typed: '10', promo: 10, max: 100, hint: 'Menor que la promoción: se mantiene el −10% que ya tenía.' },
    { typed: '12', promo: 10, max: 15, hint: 'Máximo autorizable: 15%' },
    { typed: '12', promo: null, max: 100, hint: null },
  ])('hint for $typed % over a promotion of $promo % (max $max)', ({ typed, promo, max, hint }) =>
    expect(manualDiscountHint(typed, promo, max)).toBe(hint));

  test('fractions as percents with two decimals', () =>
    expect([fractionToPercent(0.12345), fractionToPercent(0), fractionToPercent(undefined)]).toEqual([12.35, null, null]));
});

describe('the dialog', () => {
  const props = { open: true, targetLabel: 'Acetaminofén 500 mg', currentPercent: null, maxPercent: 15, promoPercent: 10,
    promoName: 'Semana de la salud', onClear: () => {}, onCancel: () => {} };

  test('8 % under a 10 % promotion: the note and the hint say the line keeps 10 %', () => {
    const onConfirm = vi.fn();
    render(<LineDiscountDialog {...props} onConfirm={onConfirm} />);
    expect(screen.getByText('Esta línea ya tiene −10% por «Semana de la salud».')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Descuento (%)'), { target: { value: '8' } });
    expect(screen.getByText('Menor que la promoción: se mantiene el −10% que ya tenía.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText(/Motivo/), { target: { value: 'Cliente fiel' } });
    fireEvent.keyDown(screen.getByLabelText(/Motivo/), { key: 'Enter' });
    expect(onConfirm).toHaveBeenCalledWith(8, 'Cliente fiel');
  });

  test('a refusal shows under the fields and keeps the dialog open; no "Quitar" without a manual discount', () => {
    const onConfirm = vi.fn();
    render(<LineDiscountDialog {...props} onConfirm={onConfirm} />);
    fireEvent.change(screen.getByLabelText('Descuento (%)'), { target: { value: '20' } });
    fireEvent.click(screen.getByRole('button', { name: 'Aplicar' }));
    expect(screen.getByRole('alert').textContent).toBe('El máximo autorizable es 15%. Se cambia desde Configuración en el administrativo.');
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Quitar' })).toBeNull();
    expect(onConfirm).not.toHaveBeenCalled();
  });

  test('an existing manual discount is prefilled and can be removed', () => {
    const onClear = vi.fn();
    render(<LineDiscountDialog {...props} promoPercent={null} currentPercent={5} onConfirm={() => {}} onClear={onClear} />);
    expect((screen.getByLabelText('Descuento (%)') as HTMLInputElement).value).toBe('5');
    fireEvent.click(screen.getByRole('button', { name: 'Quitar' }));
    expect(onClear).toHaveBeenCalledOnce();
  });
});
