// The report of a sale lost for want of stock: sent to the back end and forgotten.
// It never blocks the counter and never reports a failure.
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';

export interface LostSale {
  branchId: string | null;
  productId: string;
  productName: string;
  requestedQuantity: number;
  availableQuantity: number;
  unitPriceUsd: number;
  terminalId: string | null;
  cashSessionId: string | null;
  userId: string | null;
  customerId: string | null;
}

export function reportLostSale(sale: LostSale): void {
  if (!sale.branchId) return;
  const { userId, ...rest } = sale;
  const body = { ...rest, source: 'pos_out_of_stock', ...(userId ? { userId } : {}) };
  apiClient.post(API_ENDPOINTS.lostSales.record, body).catch((e: unknown) => {
    console.warn('[faltantes]', 'no se pudo registrar el faltante', e instanceof Error ? e.message : e);
  });
}
