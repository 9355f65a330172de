import { expect, test, vi } from 'vitest';
import { newUuid } from './new-uuid';

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

test('ids come from the cryptographic generator, never from Math.random', () => {
  const random = vi.spyOn(Math, 'random');
  expect(newUuid()).toMatch(V4);
  expect(newUuid({ getRandomValues: (a) => globalThis.crypto.getRandomValues(a) })).toMatch(V4);
  expect(random).not.toHaveBeenCalled();
  random.mockRestore();
});

test('without a cryptographic generator no id is made', () =>
  expect(() => newUuid(null)).toThrow('no se guardó nada'));
