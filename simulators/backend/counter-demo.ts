// Demo answers of the counter's reads that the seed does not hold: promotions by
// product, clinical profiles, store-credit balances, boosted products and the lots
// recorded for a sale. Fixed values, so a run always shows the same thing.

export interface DemoPromotion {
  promotionId: string;
  promotionName: string;
  type: 'PERCENTAGE';
  /** Percent off the line. */
  value: number;
  /** Applies to every product whose id ends with this text. */
  productIdEndsWith: string;
}

export const DEMO_PROMOTIONS: readonly DemoPromotion[] = [
  { promotionId: 'promo-demo-10', promotionName: '10 % en productos seleccionados', type: 'PERCENTAGE', value: 10, productIdEndsWith: '3' },
];

export const DEMO_STORE_CREDIT_USD: Readonly<Record<string, number>> = { 'c-demo-1': 12.5, 'c-demo-2': 3 };

export const DEMO_CLINICAL_PROFILES: Readonly<Record<string, Record<string, unknown>>> = {
  'c-demo-1': {
    customer: { id: 'c-demo-1', fullName: 'María Fernanda Rondón', allergies: 'Penicilina', conditions: [{ type: 'chronic', name: 'Hipertensión' }] },
    commercial: { purchaseCount: 7, isRecurrent: true, lastPurchase: null },
    pendingPrescriptions: [],
    alerts: ['Alergias: Penicilina', 'Condiciones: Hipertensión'],
  },
};

/** How many of the first products of the catalogue a branch boosts. */
export const DEMO_BOOSTED_COUNT = 3;
