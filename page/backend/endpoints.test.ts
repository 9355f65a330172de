// The endpoint builders: every value placed in a path or a query is URL-encoded.
import { expect, test } from 'vitest';
import { API_ENDPOINTS, crudEndpoints } from './endpoints';

test.each([
  { built: API_ENDPOINTS.customers.byDocument('V', '12/3'), path: '/v1/customers/by-document/V/12%2F3' },
  { built: API_ENDPOINTS.terminals.loteDelPunto.resumen('lote 7/A'), path: '/v1/control-de-caja/lote-del-punto/lote%207%2FA' },
  { built: API_ENDPOINTS.accountsReceivable.balance('c&1=2'), path: '/v1/accounts-receivable/balance?customerId=c%261%3D2' },
  { built: API_ENDPOINTS.storeCredit.voucher('VC#9'), path: '/v1/store-credit/voucher/VC%239' },
  { built: API_ENDPOINTS.sales.ticketByFiscal('b/1', '00012?', 't 1'), path: '/v1/sales/tickets/by-fiscal/b%2F1/00012%3F?terminalId=t%201' },
  { built: API_ENDPOINTS.sales.ticketByProvisional('b1', 'P-7'), path: '/v1/sales/tickets/by-provisional/b1/P-7' },
  { built: API_ENDPOINTS.sales.ticketByNumber('../t', 5), path: '/v1/sales/tickets/by-number/..%2Ft/5' },
  { built: API_ENDPOINTS.products.barcodeById('p/1', 'b?2'), path: '/v1/products/p%2F1/barcodes/b%3F2' },
  { built: crudEndpoints('/v1/roles').byId('a/b'), path: '/v1/roles/a%2Fb' },
  { built: API_ENDPOINTS.terminals.byId(7), path: '/v1/terminals/7' },
])('$path', ({ built, path }) => expect(built).toBe(path));

test('plain entries and groups stand as the table gives them', () => {
  expect(API_ENDPOINTS.errorLogs).toBe('/v1/error-logs');
  expect(API_ENDPOINTS.terminals.root).toBe('/v1/terminals');
  expect(API_ENDPOINTS.terminals.me).toBe('/v1/terminals/me');
  expect(API_ENDPOINTS.auth.login).toBe('/v1/auth/email/login');
});
