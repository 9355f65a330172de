// The store-credit voucher in PDF: its file name in Downloads (the customer's document kept
// to a plain name, never a path) and what the page says on it.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { saveStoreCreditVoucherPdf, storeCreditFileName, storeCreditVoucherPdf, type StoreCreditVoucher } from './store-credit-voucher';

const VOUCHER: StoreCreditVoucher = {
  code: 'VC-7K2M9Q', amountUsd: 12.5, rate: 40, issuedAt: '2026-12-10T15:30:00.000Z', customerName: 'María Rojas', customerDocument: 'V-12345678',
};
const BUSINESS = { name: 'Farmacia Central', rif: 'J-12345678-9', address: 'Av. Principal', phone: '0212-5550000', email: null };

test.each([
  ['V-12345678', 'CreditoAFavor-V-12345678.pdf'],
  ['../x', 'CreditoAFavor-x.pdf'],
  ['J 30/567.891', 'CreditoAFavor-J30567891.pdf'],
  [null, 'CreditoAFavor-cliente.pdf'],
  ['../', 'CreditoAFavor-cliente.pdf'],
])('the document %j names the file %s', (document, name) => expect(storeCreditFileName(document)).toBe(name));

describe('saving the voucher', () => {
  let bridge: BridgeStandIn;
  beforeEach(() => {
    bridge = installBridgeStandIn((cmd, args) => {
      if (cmd === 'path|resolve_directory') return '/home/caja/Descargas';
      if (cmd === 'path|join') return (args.paths as string[]).join('/');
      return null;
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  test.each([
    ['V-12345678', '/home/caja/Descargas/CreditoAFavor-V-12345678.pdf'],
    ['../x', '/home/caja/Descargas/CreditoAFavor-x.pdf'],
  ])('the document %j is written inside Downloads as %s', async (customerDocument, path) => {
    expect(await saveStoreCreditVoucherPdf({ ...VOUCHER, customerDocument }, BUSINESS)).toEqual({ path });
    const write = bridge.calls.find((c) => c.cmd === 'fs|write_file');
    expect(write?.args.path).toBe(`$DOWNLOAD/${path.split('/').pop()}`);
    expect(Buffer.from(String(write?.args.dataBase64), 'base64').subarray(0, 5).toString()).toBe('%PDF-');
  });
});

test('the voucher carries its heading, the amount with the rate and the customer', () => {
  const doc = storeCreditVoucherPdf(VOUCHER, { ...BUSINESS, logoBase64: 'data:image/gif;base64,R0lGOD' });
  const text = doc.output().replace(/\\\(/g, '(').replace(/\\\)/g, ')');
  for (const part of ['COMPROBANTE DE', 'Ref.: VC-7K2M9Q', 'RIF: J-12345678-9', 'C.I./RIF: V-12345678', '$ 12,50', 'Bs. 500,00  (tasa 40,00/USD)',
    'registrado a su nombre y se aplica autom']) {
    expect(text).toContain(part);
  }
});
