import { expect, test } from 'vitest';
import { mayOpenTheTill, mayUseTheCounter, roleName } from './user-record';

test.each([
  { role: 'cajero', permissions: ['pos.sell'], may: true },
  { role: 'cajero', permissions: undefined, may: false },
  { role: 'supervisor', permissions: ['pos.void'], may: false },
  { role: 'administrador', permissions: undefined, may: true },
])('$role with $permissions may use the counter: $may', ({ role, permissions, may }) =>
  expect(mayUseTheCounter({ role: { name: role }, ...(permissions ? { permissions } : {}) })).toBe(may));

test.each([
  { role: 'cajero', name: 'cajero' },
  { role: { name: 'supervisor' }, name: 'supervisor' },
  { role: '', name: null },
  { role: { name: 3 }, name: null },
  { role: null, name: null },
])('roleName($role) = $name', ({ role, name }) => expect(roleName(role)).toBe(name));

test.each([
  { role: 'cajero', permissions: ['pos.sell', 'cash.open'], may: true },
  { role: 'cajero', permissions: ['pos.sell'], may: false },
  { role: 'cajero', permissions: undefined, may: true },
  { role: 'administrador', permissions: [], may: true },
])('$role with $permissions may open the till: $may', ({ role, permissions, may }) =>
  expect(mayOpenTheTill({ role: { name: role }, ...(permissions ? { permissions } : {}) })).toBe(may));
