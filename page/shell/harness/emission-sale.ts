// The small fixed sale that the emission harness and the emission benchmark print:
// two lines (one with VAT, one exempt) paid in bolivars, no IGTF.
import type { EmissionRequest } from '../../fiscal/methods/types';

export const HARNESS_SALE_UUID = '7d1c5e2a-4b8f-4c3e-9a61-0f2d8e5b7c10';

export function harnessSale(clientUuid: string, documentNumber = '00000001'): EmissionRequest {
  return {
    clientUuid,
    lines: [
      { name: 'Acetaminofén 500 mg', unitPrice: 11.6, quantity: 1, vatRate: 0.16 },
      { name: 'Gasa estéril', unitPrice: 2.5, quantity: 2, vatRate: 0 },
    ],
    exchangeRateUsdBs: 40,
    tasaDePreciosUsdBs: 40,
    customer: { doc: 'V-12345678', name: 'María Pérez' },
    bsPaidUsd: 16.6,
    documentNumber,
    terminalCode: 'CAJA-T1',
    payments: [{ method: 'PAGO_MOVIL', amountBs: 664 }],
  };
}
