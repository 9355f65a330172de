// Offline sign-in and PIN checks against bcrypt hashes, over real SQLite.
import bcrypt from 'bcryptjs';
import { describe, expect, test, vi } from 'vitest';
import { select } from '../local-db/db';
import {
  countLocalCashiers,
  countLocalSupervisors,
  upsertLocalCashiers,
  upsertLocalSupervisors,
  type IncomingCashier,
} from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { verifyCashierLocally, verifyPinLocally } from './local-credentials';

const currentDb = useLocalDb();

// Cost 4: the lowest bcrypt allows, so the tests stay quick; the check reads the cost from the hash.
const hash = (clear: string) => bcrypt.hashSync(clear, 4);

const ana: IncomingCashier = {
  id: 'c-ana',
  email: 'Ana.Perez@Farmacia.VE',
  username: 'APerez',
  fullName: 'Ana Pérez',
  role: 'cajero',
  authorizedBranchIds: ['s1'],
  permissions: ['pos.sell'],
  passwordHash: hash('clave-ana'),
};
const luis: IncomingCashier = {
  id: 'c-luis',
  email: null,
  fullName: 'Luis Díaz',
  role: 'cajero',
  passwordHash: hash('clave-luis'),
};

describe('cashiers', () => {
  test.each([
    { identifier: 'ANA.PEREZ@FARMACIA.VE', password: 'clave-ana', found: 'c-ana' },
    { identifier: '  ana.perez@farmacia.ve\t', password: 'clave-ana', found: 'c-ana' },
    { identifier: ' aperez ', password: 'clave-ana', found: 'c-ana' },
    { identifier: 'aperez', password: 'Clave-ana', found: null },
    { identifier: 'nadie', password: 'clave-ana', found: null },
    // Luis has no user name: a blank identifier must not reach his row.
    { identifier: '   ', password: 'clave-luis', found: null },
  ])('"$identifier" with "$password" finds $found', async ({ identifier, password, found }) => {
    await upsertLocalCashiers([ana, luis]);
    const result = await verifyCashierLocally(identifier, password);
    expect(result?.cashierId ?? null).toBe(found);
  });

  test('the stored user carries the listed fields; branches default to none, permissions only when sent', async () => {
    await upsertLocalCashiers([ana, luis]);
    expect((await verifyCashierLocally('aperez', 'clave-ana'))?.user).toEqual({
      id: 'c-ana', email: 'Ana.Perez@Farmacia.VE', username: 'APerez', fullName: 'Ana Pérez',
      role: 'cajero', authorizedBranchIds: ['s1'], permissions: ['pos.sell'],
    });
    const stored = await select<{ user_json: string }>("SELECT user_json FROM local_cashiers WHERE id = 'c-luis'");
    expect(JSON.parse(stored[0]!.user_json)).toEqual({
      id: 'c-luis', email: null, username: null, fullName: 'Luis Díaz', role: 'cajero', authorizedBranchIds: [],
    });
    expect(await select('SELECT email, username FROM local_cashiers ORDER BY id')).toEqual([
      { email: 'ana.perez@farmacia.ve', username: 'aperez' },
      { email: null, username: '' },
    ]);
  });

  test('a cashier removed on the server disappears after the next pull; an unreadable user gives null', async () => {
    await upsertLocalCashiers([ana, luis]);
    await upsertLocalCashiers([{ ...ana, fullName: 'Ana M. Pérez' }]);
    expect(await countLocalCashiers()).toBe(1);
    expect((await verifyCashierLocally('aperez', 'clave-ana'))?.user.fullName).toBe('Ana M. Pérez');

    currentDb().connect().prepare("UPDATE local_cashiers SET user_json = '{roto'").run();
    expect(await verifyCashierLocally('aperez', 'clave-ana')).toBeNull();
  });
});

describe('verifyPinLocally', () => {
  const withSupervisors = () =>
    upsertLocalSupervisors([
      { id: 's-ana', fullName: 'Ana', pinHash: hash('1234'), permissions: ['pos.discount'] },
      { id: 's-bea', fullName: 'Bea', pinHash: hash('1234'), permissions: ['pos.void', 'pos.discount'] },
      { id: 's-car', fullName: 'Carlos', pinHash: hash('567890') },
    ]);

  test.each([
    { pin: '1234', permission: 'pos.void', result: { valid: true, userId: 's-bea', fullName: 'Bea', permissions: ['pos.void', 'pos.discount'] } },
    { pin: '567890', permission: undefined, result: { valid: true, userId: 's-car', fullName: 'Carlos', permissions: [] } },
    { pin: '567890', permission: 'pos.void', result: { valid: false, userId: 's-car', fullName: 'Carlos', insufficientPermission: true } },
    { pin: '0000', permission: undefined, result: { valid: false } },
  ])('PIN $pin asking for $permission', async ({ pin, permission, result }) => {
    await withSupervisors();
    expect(await verifyPinLocally(pin, permission)).toEqual(result);
  });

  test('a right PIN whose only supervisor lacks the permission is refused naming that supervisor', async () => {
    await upsertLocalSupervisors([{ id: 's-ana', fullName: 'Ana', pinHash: hash('1234'), permissions: ['pos.discount'] }]);
    expect(await verifyPinLocally('1234', 'pos.void')).toEqual({
      valid: false, userId: 's-ana', fullName: 'Ana', insufficientPermission: true,
    });
  });

  test('a malformed PIN is refused before the supervisors are read', async () => {
    await withSupervisors();
    // With the table gone, any lookup would throw: the refusals below never made one.
    currentDb().connect().exec('ALTER TABLE local_supervisors RENAME TO apartados');
    for (const pin of ['1234567', '12a4', '123', '', ' 1234', '1234\n', '١٢٣٤']) {
      expect(await verifyPinLocally(pin, 'pos.void'), JSON.stringify(pin)).toEqual({ valid: false });
    }
    await expect(verifyPinLocally('1234')).rejects.toThrow(/no such table/);
  });

  test('an unreadable stored hash or permission list is no match / no permission, and nothing secret is logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const broken = `$9z$04$${'x'.repeat(53)}`;
    await upsertLocalSupervisors([
      { id: 's-roto', fullName: 'Roto', pinHash: broken },
      { id: 's-bea', fullName: 'Bea', pinHash: hash('4321') },
    ]);
    currentDb().connect().prepare("UPDATE local_supervisors SET permissions_json = '[\"pos.void\", 7, null' WHERE id = 's-bea'").run();
    expect(await verifyPinLocally('4321')).toEqual({ valid: true, userId: 's-bea', fullName: 'Bea', permissions: [] });
    const logged = JSON.stringify(warn.mock.calls);
    expect(logged).toContain('s-roto');
    expect(logged).not.toContain('4321');
    expect(logged).not.toContain('$04$');
  });

  test('permissions that are not text are dropped', async () => {
    await upsertLocalSupervisors([{ id: 's-bea', fullName: 'Bea', pinHash: hash('4321') }]);
    currentDb().connect().prepare(`UPDATE local_supervisors SET permissions_json = '["pos.void", 7, null]'`).run();
    expect(await verifyPinLocally('4321', 'pos.void')).toMatchObject({ valid: true, permissions: ['pos.void'] });
    expect(await countLocalSupervisors()).toBe(1);
  });
});
