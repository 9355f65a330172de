// The smallest sale and return payloads their schemas accept, for tests that store or
// read queued tickets: spread what the test is about over them.
import type { ReturnTicketPayload, SaleTicketPayload } from '../ticket-payload';

export function minimalSale(clientUuid = '6f1c2a9e-2b7d-4c1e-9a55-0d1f0b7c1a11'): SaleTicketPayload {
  return {
    clientUuid,
    cashierUserId: 'u-cajero1',
    cashSessionId: 'cs-1',
    terminalId: 't-1',
    branchId: 'b-1',
    exchangeRateUsdBs: 36.5,
    subtotalExemptBs: 0,
    subtotalTaxableBs: 100,
    vatAmountBs: 16,
    igtfRate: 0.03,
    provisionalNumber: '1000045',
    clientCreatedAt: '2026-12-17T14:00:00.000Z',
    items: [{ productId: 'p-1', quantity: 2 }],
    payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 3.1781, amountBs: 116 }],
    localDetail: {
      items: [
        {
          productId: 'p-1', productSku: 'SKU-1', productName: 'Acetaminofén 500 mg', unitPriceUsd: 1.589,
          vatRate: 0.16, discountPercent: 0, quantity: 2, requiresRx: false, prescriptionItemId: null,
        },
      ],
      payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 3.1781, amountBs: 116 }],
      customer: null,
      igtfAmountUsd: 0,
      totalUsd: 3.1781,
    },
  };
}

/** A queued sale with no lines, no payments and no taxes: tests add the figures they are about. */
export function bareSale(clientUuid: string, over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    ...minimalSale(clientUuid),
    subtotalExemptBs: 0, subtotalTaxableBs: 0, vatAmountBs: 0,
    items: [], payments: [],
    localDetail: { items: [], payments: [], customer: null, igtfAmountUsd: 0, totalUsd: 0 },
    ...over,
  };
}

export function minimalReturn(clientUuid = '0a9b8c7d-1e2f-4a3b-8c4d-5e6f7a8b9c0d'): ReturnTicketPayload {
  return {
    clientUuid,
    cashierUserId: 'u-cajero1',
    referenceTicketId: 'tk-1',
    cashSessionId: 'cs-1',
    terminalId: 't-1',
    branchId: 'b-1',
    exchangeRateUsdBs: 36.5,
    clientCreatedAt: '2026-12-17T15:00:00.000Z',
    items: [{ productId: 'p-1', quantity: 1 }],
    refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 1.589 }],
    reason: 'producto vencido',
    restock: false,
    storeCreditCustomerId: null,
  };
}

/** A queued return with no lines and no refunds: tests add what they are about. */
export function bareReturn(clientUuid: string, over: Record<string, unknown> = {}): Record<string, unknown> {
  return { ...minimalReturn(clientUuid), items: [], refunds: [], ...over };
}
