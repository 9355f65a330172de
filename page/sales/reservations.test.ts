// Reservations over the back-end simulator: made in another branch (refused beyond what it
// holds), released with an empty body, and handed to the sales screen only while one is there.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, testSeed } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import {
  cancelReservation, createReservation, listReservations, loadReservationIntoCart, registerReservationLoader, type Reservation,
} from './reservations';

const OTHER = { id: 'b-2', code: 'S2', name: 'Sucursal Este', rif: 'J-2', address: '—', isWithholdingAgent: false, isActive: true };
const fx = useClientFixture(() => testSeed({
  branches: [...testSeed().branches, OTHER],
  products: [{
    id: 'p-1', sku: 'TER-1', name: 'Termómetro', activeIngredient: '', presentation: 'Unidad', maker: 'Lab', barcodes: [],
    priceUsd: 4, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
  }],
  lots: [{ id: 'l-1', productId: 'p-1', branchId: 'b-2', lotNumber: 'A', expiresOn: '2030-01-31', quantity: 3 }],
}));
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const ASKED = { productId: 'p-1', branchId: 'b-2', quantity: 2, sourceBranchId: TEST_BRANCH, customerName: 'José Pérez', customerDoc: 'V-12345678' };

describe('on the back end', () => {
  test('made with the branch it comes from, listed in the target branch, released with an empty body', async () => {
    const made = await createReservation(ASKED);
    expect(made).toMatchObject({ productId: 'p-1', quantity: 2, customerName: 'José Pérez' });
    const posts = (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/reservations');
    expect(posts.map((r) => r.body)).toEqual([ASKED]);
    expect((await listReservations('b-2')).map((r) => r.id)).toEqual([made.id]);

    await cancelReservation(made.id);
    const cancel = (await fx.sim.requests()).find((r) => r.path === `/v1/reservations/${made.id}/cancel`);
    expect(cancel).toMatchObject({ method: 'POST', body: {} });
    expect(await listReservations('b-2')).toEqual([]);
  });

  test('more than the branch holds is refused with the back end\'s words; a fault reaches the caller', async () => {
    await expect(createReservation({ ...ASKED, quantity: 4 })).rejects.toThrow('Stock insuficiente en la sucursal: disponible 3.');
    await fx.sim.arm({ route: 'POST /v1/reservations/:id/cancel', status: 500, body: { message: 'Falla' } });
    await expect(cancelReservation('r-1')).rejects.toThrow();
  });
});

test('the hand-over reaches the sales screen\'s handler while it is registered, and says false without one', () => {
  const held: Reservation = { id: 'r-1', productId: 'p-1', quantity: 3, customerName: 'Ana', customerDoc: 'V-1' };
  expect(loadReservationIntoCart(held)).toBe(false);
  const taken: Reservation[] = [];
  registerReservationLoader((r) => taken.push(r));
  expect(loadReservationIntoCart(held)).toBe(true);
  registerReservationLoader(null);
  expect(loadReservationIntoCart(held)).toBe(false);
  expect(taken).toEqual([held]);
});
