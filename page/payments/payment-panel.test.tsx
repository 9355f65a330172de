// @vitest-environment jsdom
// The sales panel as the cashier uses it: digit keys that choose a method (never a
// scanner's digits), the reasons the dialog stays shut, and when "F2 — Cobrar" runs.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ToastArea } from '../shell/toast-area';
import type { Payment } from './payment';
import type { PaymentMethod } from './payment-method';
import { PaymentPanel, type PaymentPanelProps } from './payment-panel';
import { CREDIT_LIMIT_UNKNOWN, CREDIT_LIMIT_ZERO, SALE_COVERED } from './payment-panel-rules';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const method = (code: string, label: string, isFx = false): PaymentMethod => ({
  code, label, currency: isFx ? 'USD' : 'VES', kind: code.startsWith('EFECTIVO_') ? 'efectivo' : 'otro', isFx, requiresReference: false,
  requiresCardLast4: false, sortOrder: 0, customFields: [], bankAccountId: null, acquiringBank: null, posDriver: null, posProvider: null,
  affiliationNumber: null, terminalSerial: null, commissionDebit: 0, commissionCredit: 0, fiscalMedium: null,
});
const METHODS = [method('EFECTIVO_BS', 'Efectivo (Bs)'), method('EFECTIVO_USD', 'Efectivo ($)', true), method('PAGO_MOVIL', 'Pago Móvil')];
const TOTALS = {
  totalUSD: 2.74, totalBs: 100, subtotalBs: 100, remainingUSD: 2.74, percibeIgtf: true, igtfRate: 0.03,
  redondeoBs: null, sePasaBs: null, reposicion: null,
};

function renderPanel(overrides: Partial<PaymentPanelProps> = {}) {
  const props: PaymentPanelProps = {
    totals: TOTALS, customer: { doc: 'V-12345678', name: 'Ana', type: 'Frecuente' }, payments: [], isPayable: false, hasLines: true,
    exchangeRate: 36.5, methods: METHODS, onAddPayment: () => true, onRemovePayment: () => {}, onCheckout: vi.fn(),
    onSuspend: () => {}, onClearSale: () => {}, ...overrides,
  };
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <PaymentPanel {...props} />
      <ToastArea />
    </QueryClientProvider>,
  );
  return props;
}

describe('method hot keys', () => {
  beforeEach(() => vi.useFakeTimers());
  const press = (key: string) => fireEvent.keyDown(window, { key });
  const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  test('"3" alone opens the third method with what is missing', () => {
    renderPanel();
    press('3');
    expect(screen.queryByRole('dialog')).toBeNull();
    wait(100);
    expect(screen.getByRole('dialog', { name: /^Pago Móvil — Falta cobrar: Bs\. 100,00 · \$2,74$/ })).toBeTruthy();
  });

  test('"3" 20 ms after an arrow opens the third method: only the keys a scanner types count', () => {
    renderPanel();
    wait(1000);
    press('ArrowDown');
    wait(20);
    press('3');
    wait(100);
    expect(screen.getByRole('dialog', { name: /^Pago Móvil — Falta cobrar/ })).toBeTruthy();
  });

  test('a scanner\'s digits handled 100 ms apart by a busy page, pressed 8 ms apart, choose nothing', () => {
    renderPanel();
    wait(1000);
    const firstPressed = performance.now();
    for (const [i, key] of ['7', '3'].entries()) {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      Object.defineProperty(event, 'timeStamp', { value: firstPressed + 8 * i });
      wait(i === 0 ? 0 : 100);
      window.dispatchEvent(event);
    }
    wait(500);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test.each([
    { name: '"3" 20 ms after another key', keys: [['7', 0], ['3', 20]] },
    { name: '"3" followed by another key within the gap', keys: [['3', 0], ['0', 30]] },
    { name: 'a digit past the methods', keys: [['4', 0]] },
  ] as { name: string; keys: [string, number][] }[])('$name chooses nothing', ({ keys }) => {
    renderPanel();
    wait(1000);
    for (const [key, after] of keys) {
      wait(after);
      press(key);
    }
    wait(500);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test.each([
    { name: 'a text box', html: '<input aria-label="campo" />', target: 'campo' },
    { name: 'another dialog', html: '<div role="dialog"><button aria-label="opción">1</button></div>', target: 'opción' },
  ])('a digit typed in $name belongs there', ({ html, target }) => {
    renderPanel();
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.appendChild(host);
    try {
      fireEvent.keyDown(screen.getByLabelText(target), { key: '1' });
      wait(200);
      expect(screen.queryByRole('dialog', { name: /Falta cobrar/ })).toBeNull();
    } finally {
      host.remove();
    }
  });
});

describe('opening the dialog', () => {
  test.each([
    { name: 'a covered sale', props: { totals: { ...TOTALS, remainingUSD: 0 }, payments: [{ id: 1, method: 'EFECTIVO_BS', methodLabel: 'Efectivo (Bs)', amountUSD: 2.74, isFx: false, details: '', enteredBs: 100 }] as Payment[] }, text: SALE_COVERED },
    { name: 'lines still to scan', props: { totals: { ...TOTALS, totalUSD: 0, totalBs: null }, unscannedNames: ['Atamel', 'Losartán'] }, text: 'Escanee primero las unidades de Atamel, Losartán.' },
    { name: 'units still to scan with something owed', props: { unscannedNames: ['Atamel'] }, text: 'Escanee primero las unidades de Atamel.' },
  ])('$name: an information toast and no dialog', async ({ props, text }) => {
    renderPanel(props);
    fireEvent.click(screen.getByRole('button', { name: 'Efectivo (Bs)' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('without a customer the methods give way to "Falta el cliente"', () => {
    renderPanel({ customer: null });
    expect(screen.getByText('Falta el cliente')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Efectivo (Bs)' })).toBeNull();
  });
});

describe('the main button', () => {
  const notReady = {
    plan: { changeUsd: 1, usdGiven: 0, bsRemainderExact: 36.5, givenBs: 36.5, roundingBs: 0, owedBs: 36.5, maxUsdGivable: 1, restMethod: 'TRANSFERENCIA' as const, restUsd: 1 },
    usdGiven: 0, usdBills: {}, usdStock: {}, restMethod: 'TRANSFERENCIA' as const, restReference: '', availableUsd: 0, availableBs: 0,
    hasCustomer: true, metodosActivos: [], setUsdBills: () => {}, setRestMethod: () => {}, setRestReference: () => {},
  };
  test.each([
    { name: 'payable with a customer', props: { isPayable: true }, label: 'F2 — Cobrar', enabled: true },
    { name: 'not payable', props: { isPayable: false }, label: 'F2 — Cobrar', enabled: false },
    { name: 'no customer', props: { isPayable: true, customer: null }, label: 'F2 — Cobrar', enabled: false },
    { name: 'processing', props: { isPayable: true, processing: true }, label: 'Emitiendo…', enabled: false },
    { name: 'a change rest by transfer without reference', props: { isPayable: true, changeComposer: notReady }, label: 'F2 — Cobrar', enabled: false },
  ] as { name: string; props: Partial<PaymentPanelProps>; label: string; enabled: boolean }[])('$name', ({ props, label, enabled }) => {
    const { onCheckout } = renderPanel(props);
    const button = screen.getByRole('button', { name: label }) as HTMLButtonElement;
    expect(button.disabled).toBe(!enabled);
    fireEvent.click(button);
    expect(onCheckout).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });
});

describe('a sale on credit', () => {
  const UUID = '0b7c6f0e-3f1a-4c2e-9d55-2f8a1f0c9a11';
  const credit = { ...method('CREDITO', 'Crédito'), currency: 'USD', kind: 'credito' };
  const customer = { id: UUID, doc: 'V-12345678', name: 'Ana', type: 'Frecuente' as const, creditLimitUsd: 100, outstandingBalanceUsd: 60 };
  test.each([
    { name: 'limit 100, debt 60 and 15 unsynced refuses 30', customer,
      text: 'Excede el crédito disponible del cliente: $25,00 (límite $100,00 − deuda $60,00 − $15,00 sin sincronizar).' },
    { name: 'no known limit', customer: { ...customer, creditLimitUsd: undefined }, text: CREDIT_LIMIT_UNKNOWN },
    { name: 'limit 0', customer: { ...customer, creditLimitUsd: 0 }, text: CREDIT_LIMIT_ZERO },
    { name: 'a customer not registered in this till', customer: { ...customer, id: 'V-12345678' },
      text: 'Para vender a crédito, V-12345678 tiene que estar registrado en esta caja. Sin conexión no se encontró: cobre con otro método.' },
  ])('$name', async ({ customer: who, text }) => {
    const onAddPayment = vi.fn(() => true);
    renderPanel({
      customer: who, methods: [...METHODS, credit], unsyncedCreditUsd: 15, onAddPayment,
      totals: { ...TOTALS, totalUSD: 50, totalBs: 1825, subtotalBs: 1825, remainingUSD: 50 },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Crédito' }));
    const dialog = screen.getByRole('dialog', { name: /^Crédito — Falta cobrar/ });
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Monto $' }), { target: { value: '30' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Agregar' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(onAddPayment).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: /^Crédito — Falta cobrar/ })).toBeTruthy();
  });

  test('within the limit the payment joins with its due date', () => {
    const onAddPayment = vi.fn(() => true);
    renderPanel({
      customer: { ...customer, creditDays: 30 }, methods: [...METHODS, credit], onAddPayment,
      totals: { ...TOTALS, totalUSD: 50, totalBs: 1825, subtotalBs: 1825, remainingUSD: 50 },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Crédito' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Monto $' }), { target: { value: '30' } });
    fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
    expect(onAddPayment).toHaveBeenCalledWith('CREDITO', 30, expect.stringMatching(/ · vence el \d{2}\/\d{2}\/\d{4}$/), expect.anything());
  });
});

describe('what the panel tells the cashier', () => {
  test.each([
    { name: 'the cent a dollar payment rounds up', props: { totals: { ...TOTALS, redondeoBs: 0.3 } },
      text: 'Redondeo del dólar: Bs. 0,30 a favor de la farmacia. El pago en divisas va con el centavo que cubre lo que faltaba (uno menos no alcanzaba): no es vuelto y no se entrega.' },
    { name: 'payments past the total that are not change', props: { totals: { ...TOTALS, sePasaBs: 5 } },
      text: 'Los pagos pasan el total por Bs. 5,00, y no es efectivo ni el centavo que cubre: así no se cobra. Quite el último pago y cárguelo por lo que falta.' },
    { name: 'store credit of a customer who also owes', props: {
      storeCreditUsd: 4, customer: { doc: 'V-1', name: 'Ana', type: 'Frecuente' as const, outstandingBalanceUsd: 12 } },
      text: 'Este cliente también debe $12,00. Puede usar su crédito a favor para bajar la deuda desde «Cobrar deuda».' },
    { name: 'lines still to scan', props: { unscannedNames: ['Atamel', 'Losartán'] }, text: 'Atamel · Losartán' },
  ] as { name: string; props: Partial<PaymentPanelProps>; text: string }[])('$name', ({ props, text }) => {
    renderPanel(props);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
