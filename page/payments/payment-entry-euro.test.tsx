// @vitest-environment jsdom
// Euro cash in the entry dialog with the euro rate read from the local rates (real
// SQLite): the payment's dollars are the euros at the euro rate over the dollar rate.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { execute } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { PaymentEntryDialog } from './payment-entry-dialog';

useLocalDb();
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test('two €20 bills at 40 Bs/€ and 36.5 Bs/$ record 43.8356 dollars with their bills', async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-17T15:00:00Z')); // a Thursday in Caracas
  await execute(`INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES
    ('e17', 'EUR', 'VES', 'BCV', 40, '2026-12-17')`);
  const onSubmit = vi.fn(() => true);
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <PaymentEntryDialog method="EFECTIVO_EUR" remainingUSD={50} exchangeRate={36.5} onSubmit={onSubmit} />
    </QueryClientProvider>,
  );
  fireEvent.click(screen.getByRole('button', { name: '€20' }));
  fireEvent.click(screen.getByRole('button', { name: '€20' }));
  const charge = screen.getByRole('button', { name: 'Cobrar' }) as HTMLButtonElement;
  await waitFor(() => expect(charge.disabled).toBe(false));
  expect(screen.queryByText(/Sin tasa EUR/)).toBeNull();
  fireEvent.click(charge);
  expect(onSubmit).toHaveBeenCalledWith('EFECTIVO_EUR', 43.8356, '€ 40,00 en efectivo', { bills: [{ denomination: 20 }, { denomination: 20 }] });
});
