// The demo's second branch: its record, its stock (a share of the catalogue, and all of
// a few products the counter's branch has run out of, so that they can be reserved there)
// and the reservations the counter's branch holds for customers of the other one.
import type { SeedBranch, SeedLot, SeedProduct } from './state';

export const DEMO_SECOND_BRANCH: SeedBranch = {
  id: '7a3e0c52-0000-4000-8000-000000000002',
  code: 'SUC-02',
  name: 'Farmacia Quorvane Este',
  rif: 'J-40123456-8',
  address: 'Av. Francisco de Miranda, centro comercial Los Ruices, local 12, Caracas',
  isWithholdingAgent: true,
  isActive: true,
};

/** Products the counter's branch has run out of: their lots are the second branch's. */
export const DEMO_SOLD_OUT_HERE = ['Termómetro digital', 'Tapabocas desechables x 50'];

export function secondBranchStock(products: readonly SeedProduct[], lots: readonly SeedLot[]): SeedLot[] {
  const soldOut = new Set(products.filter((p) => DEMO_SOLD_OUT_HERE.includes(p.name)).map((p) => p.id));
  const moved = lots.map((l) => (soldOut.has(l.productId) ? { ...l, branchId: DEMO_SECOND_BRANCH.id } : l));
  // Every fourth product also has one lot in the second branch.
  const shared = products.filter((_, i) => i % 4 === 0).map((p, i): SeedLot => ({
    id: `${p.id}-este`, productId: p.id, branchId: DEMO_SECOND_BRANCH.id, lotNumber: `E${String(2700 + i)}`, expiresOn: '2028-06-28', quantity: 6 + (i % 17),
  }));
  return [...moved, ...shared];
}

/** Reservations at the counter's branch, made from the second one. */
export function demoReservations(products: readonly SeedProduct[], counterBranchId: string, now: Date): Record<string, unknown>[] {
  const inDays = (days: number) => new Date(now.getTime() + days * 24 * 60 * 60 * 1000).toISOString();
  const product = products[7];
  if (!product) return [];
  return [{
    id: '7a3e0c52-0000-4000-8000-000000000302', branchId: counterBranchId, sourceBranchId: DEMO_SECOND_BRANCH.id,
    productId: product.id, productName: product.name, quantity: 3, customerName: 'María Fernanda Ugarte', customerDoc: 'V-8456123',
    status: 'active', expiresAt: inDays(1),
  }];
}
