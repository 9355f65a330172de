// The till's mirrors of branches, tills, staff, payment methods and bank accounts:
// exact replacement without a gap, and the reads the screens make.
import bcrypt from 'bcryptjs';
import { describe, expect, test } from 'vitest';
import { select } from './db';
import {
  findActiveLocalBankAccounts,
  findActiveLocalPaymentMethods,
  replaceLocalBankAccounts,
  replaceLocalPaymentMethods,
  type IncomingPaymentMethod,
} from './payment-methods';
import { upsertLocalCashiers, upsertLocalSupervisors } from './staff';
import {
  findLocalBranch,
  findLocalTerminal,
  guardarCondicionDeLaSucursal,
  guardarSucursalDeLaCaja,
  listLocalBranches,
  listLocalTerminals,
  upsertLocalBranches,
  upsertLocalTerminals,
} from './till-store';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const pinHash = bcrypt.hashSync('1234', 4);
const method = (id: string, code: string, extra: Partial<IncomingPaymentMethod> = {}): IncomingPaymentMethod => ({
  id, code, label: code, ...extra,
});

interface ReplacementCase {
  table: string;
  replace(rows: unknown[]): Promise<void>;
  row(id: string): unknown;
  /** A row that breaks a NOT NULL column. */
  broken(id: string): unknown;
}

const replacements: ReplacementCase[] = [
  {
    table: 'local_supervisors',
    replace: (rows: unknown[]) => upsertLocalSupervisors(rows as never),
    row: (id: string) => ({ id, fullName: `Supervisor ${id}`, pinHash }),
    broken: (id: string) => ({ id, fullName: null, pinHash }),
  },
  {
    table: 'local_cashiers',
    replace: (rows: unknown[]) => upsertLocalCashiers(rows as never),
    row: (id: string) => ({ id, email: `${id}@f.ve`, fullName: id, role: 'cajero', passwordHash: pinHash }),
    broken: (id: string) => ({ id, email: `${id}@f.ve`, fullName: id, role: 'cajero', passwordHash: null }),
  },
  {
    table: 'local_branches',
    replace: (rows: unknown[]) => upsertLocalBranches(rows as never),
    row: (id: string) => ({ id, name: `Sucursal ${id}` }),
    broken: (id: string) => ({ id, name: null }),
  },
  {
    table: 'local_terminals',
    replace: (rows: unknown[]) => upsertLocalTerminals(rows as never),
    row: (id: string) => ({ id, branchId: 's1', code: `C-${id}` }),
    broken: (id: string) => ({ id, branchId: null, code: `C-${id}` }),
  },
  {
    table: 'payment_methods',
    replace: (rows: unknown[]) => replaceLocalPaymentMethods(rows as never),
    row: (id: string) => method(id, `COD_${id}`),
    broken: (id: string) => ({ id, code: `COD_${id}`, label: null }),
  },
  {
    table: 'bank_accounts',
    replace: (rows: unknown[]) => replaceLocalBankAccounts(rows as never),
    row: (id: string) => ({ id, bank: 'Banco', accountNumber: `0102-${id}` }),
    broken: (id: string) => ({ id, bank: 'Banco', accountNumber: null }),
  },
];

const idsOf = async (table: string) =>
  (await select<{ id: string }>(`SELECT id FROM ${table} ORDER BY id`)).map((r) => r.id);

describe.each(replacements)('replacing $table', ({ table, replace, row, broken }) => {
  test('leaves exactly the new list: kept rows updated, missing ones removed', async () => {
    await replace(['a', 'b', 'c'].map((id) => row(id)));
    await replace(['b', 'c', 'd'].map((id) => row(id)));
    expect(await idsOf(table)).toEqual(['b', 'c', 'd']);
    await replace([]);
    expect(await idsOf(table)).toEqual([]);
  });

  test('a row failing midway leaves the old list whole', async () => {
    await replace(['a', 'b', 'c'].map((id) => row(id)));
    await expect(replace([row('x'), broken('y'), row('z')])).rejects.toThrow(/NOT NULL/);
    expect(await idsOf(table)).toEqual(['a', 'b', 'c']);
  });
});

test('a list longer than one statement may bind is replaced whole', async () => {
  const many = Array.from({ length: 1000 }, (_, i) => ({ id: `t${String(i).padStart(4, '0')}`, branchId: 's1', code: `C${i}` }));
  await upsertLocalTerminals(many);
  expect(await idsOf('local_terminals')).toHaveLength(1000);
  await upsertLocalTerminals(many.slice(990));
  expect(await idsOf('local_terminals')).toEqual(many.slice(990).map((t) => t.id));
});

describe('branches and tills', () => {
  test('lists active rows in order; the till branch saved from the terminal endpoint loses its images', async () => {
    await upsertLocalBranches([
      { id: 's2', name: 'Santa Mónica', logoBase64: 'bG9nbw==', stampBase64: 'c2VsbG8=', isWithholdingAgent: true },
      { id: 's1', name: 'Centro', rif: 'J-12345678-9' },
      { id: 's3', name: 'Antigua', isActive: false },
    ]);
    expect((await listLocalBranches()).map((b) => b.id)).toEqual(['s1', 's2']);
    expect(await findLocalBranch('s2')).toMatchObject({ logo_base64: 'bG9nbw==', is_withholding_agent: 1, is_active: 1 });

    await guardarSucursalDeLaCaja({ id: 's2', name: 'Santa Mónica', legalName: 'Farmacia Santa Mónica, C.A.' });
    expect(await findLocalBranch('s2')).toMatchObject({
      legal_name: 'Farmacia Santa Mónica, C.A.', logo_base64: null, stamp_base64: null, is_withholding_agent: 0,
    });
    await guardarCondicionDeLaSucursal('s2', true);
    expect((await findLocalBranch('s2'))?.is_withholding_agent).toBe(1);
    expect(await findLocalBranch('nadie')).toBeNull();
  });

  test('tills by code, of one branch when asked', async () => {
    await upsertLocalTerminals([
      { id: 't3', branchId: 's1', code: 'C03' },
      { id: 't1', branchId: 's1', code: 'C01', name: 'Caja 1' },
      { id: 't2', branchId: 's2', code: 'C02' },
      { id: 't4', branchId: 's1', code: 'C00', isActive: false },
    ]);
    expect((await listLocalTerminals()).map((t) => t.id)).toEqual(['t1', 't2', 't3']);
    expect((await listLocalTerminals('s1')).map((t) => t.id)).toEqual(['t1', 't3']);
    expect(await findLocalTerminal('t1')).toMatchObject({ branch_id: 's1', name: 'Caja 1', is_active: 1 });
  });
});

describe('payment methods and bank accounts', () => {
  test('methods are stored as the screens read them', async () => {
    await replaceLocalPaymentMethods([
      method('m1', 'TDD', {
        appliesIgtf: false, requiresCardLast4: true, sortOrder: 20, customFields: [{ key: 'lote' }],
        commissionDebit: '1.5', commissionCredit: 'n/d', posDriver: 'sitef', fiscalMedium: 5,
      }),
      method('m2', 'EFECTIVO_USD', { currency: 'USD', kind: 'efectivo', appliesIgtf: true, sortOrder: 10 }),
      method('m3', 'ZELLE', { isActive: false }),
    ]);
    const [usd, tdd] = await findActiveLocalPaymentMethods();
    expect(usd).toMatchObject({ id: 'm2', currency: 'USD', kind: 'efectivo', applies_igtf: 1, custom_fields: '[]', fiscal_medium: null });
    expect(tdd).toMatchObject({
      id: 'm1', currency: 'VES', kind: 'otro', applies_igtf: 0, requires_card_last4: 1, requires_reference: 0,
      custom_fields: '[{"key":"lote"}]', commission_debit: 1.5, commission_credit: 0, fiscal_medium: 5,
      pos_driver: 'sitef', is_system: 0,
    });
    expect(await findActiveLocalPaymentMethods()).toHaveLength(2);
  });

  test('a method whose id changed under the same code replaces the old row', async () => {
    await replaceLocalPaymentMethods([method('m1', 'TDD'), method('m2', 'PAGO_MOVIL')]);
    await replaceLocalPaymentMethods([method('m9', 'TDD', { label: 'Débito' }), method('m2', 'PAGO_MOVIL')]);
    expect(await select('SELECT id, code, label FROM payment_methods ORDER BY code')).toEqual([
      { id: 'm2', code: 'PAGO_MOVIL', label: 'PAGO_MOVIL' },
      { id: 'm9', code: 'TDD', label: 'Débito' },
    ]);
  });

  test('active bank accounts by bank', async () => {
    await replaceLocalBankAccounts([
      { id: 'b1', bank: 'Venezuela', accountNumber: '0102-1' },
      { id: 'b2', bank: 'Banesco', accountNumber: '0134-1', currency: 'USD', holderName: 'Farmacia, C.A.' },
      { id: 'b3', bank: 'Activo', accountNumber: '0171-1', isActive: false },
    ]);
    const accounts = await findActiveLocalBankAccounts();
    expect(accounts.map((a) => a.id)).toEqual(['b2', 'b1']);
    expect(accounts[1]).toMatchObject({ currency: 'VES', account_type: 'corriente', holder_name: null });
  });
});
