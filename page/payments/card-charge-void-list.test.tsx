// @vitest-environment jsdom
// "Devolver a la tarjeta" in a return: a voidable charge's confirmed void over the real
// schema (it stays marked until the return is registered), and the reason shown for one
// that cannot be voided.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { beginTerminalCharge, resolveTerminalCharge, type TerminalChargeRow } from '../local-db/card-journal';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { CardPaymentProvider, VoidRequest } from '../providers/types';
import { ToastArea } from '../shell/toast-area';
import { VOID_TOO_MUCH, saleTerminalCharges } from './card-charge-return';
import { CardChargeVoidList, VOIDED_FOR_RETURN } from './card-charge-void-list';
import { usePrinterTill } from './testing/printer-till';

useLocalDb();

usePrinterTill();
afterEach(cleanup);

test('a confirmed void refunds the charge and keeps it marked until the return is registered', async () => {
  await beginTerminalCharge({ id: 'c-1', clientUuid: 'venta-1', provisionalNumber: '0042', provider: 'sitef', methodCode: 'TDD', cardType: 'debito', amountBs: 1000 });
  await resolveTerminalCharge({ id: 'c-1', status: 'settled', reference: '000123', batch: '12', txType: 'CREDITO', cardBrand: 'VISA', cardLast4: '4321' });
  await beginTerminalCharge({ id: 'c-2', clientUuid: 'venta-1', provisionalNumber: '0042', provider: 'sitef', methodCode: 'TDD', cardType: 'debito', amountBs: 2000 });
  await resolveTerminalCharge({ id: 'c-2', status: 'settled', reference: '000124', batch: '12' });
  const voids: VoidRequest[] = [];
  const provider: CardPaymentProvider = {
    key: 'sitef', brand: { logoUrl: '/logo-sitef.png', name: 'SiTef' },
    checkTerminal: async () => ({ connected: true, message: 'ok', raw: null }),
    sale: async () => ({ approved: false, outcome: 'bad_request', message: '' }),
    voidSale: async (r) => (voids.push(r), { approved: true, outcome: 'approved', message: 'Cobro aprobado.', voucher: 'ANULADA' }),
  };
  const onVoided = vi.fn();
  render(<><ToastArea /><CardChargeVoidList charges={await saleTerminalCharges('venta-1', null)} pendingUsd={30} rate={50} onVoided={onVoided} findProvider={() => provider} /></>);

  const big = screen.getByRole('group', { name: 'Devolver a la tarjeta 000124' });
  expect(within(big).getByText(VOID_TOO_MUCH)).toBeTruthy();
  expect(within(big).queryByRole('button')).toBeNull();

  const small = screen.getByRole('group', { name: 'Devolver a la tarjeta 000123' });
  expect(within(small).getByText('VISA ***4321 · Nº 000123 · lote 12')).toBeTruthy();
  fireEvent.click(within(small).getByRole('button', { name: 'Anular el cobro y reembolsar' }));
  expect(screen.getByText('Se le devuelven Bs. 1.000,00 a la tarjeta VISA ***4321.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Anular y reembolsar' }));
  expect(await screen.findByText(VOIDED_FOR_RETURN)).toBeTruthy();
  await waitFor(() => expect(onVoided).toHaveBeenCalledWith(expect.objectContaining({ id: 'c-1' }), 20));
  // The card read credit: the void goes as credit.
  expect(voids).toEqual([{ amountBs: 1000, cardType: 'credito', reference: '000123' }]);
  const [row] = await select<TerminalChargeRow>("SELECT * FROM terminal_charges WHERE id = 'c-1'");
  expect(row).toMatchObject({ status: 'voided', awaiting_return: 1 });
});

test('no charges, nothing shown', () => {
  const { container } = render(<CardChargeVoidList charges={[]} pendingUsd={10} rate={50} onVoided={() => {}} />);
  expect(container.textContent).toBe('');
});
