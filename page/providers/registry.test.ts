// The registry of card-payment providers: every `<name>.provider` module that is one,
// found by key without regard to case or surrounding blanks.
import { expect, test } from 'vitest';
import { findProvider, isProvider, providers } from './registry';
import sitef from './sitef.provider';

test('the one provider today is SiTef, with its brand', () => {
  expect(providers.map((p) => [p.key, p.brand])).toEqual([['sitef', { logoUrl: '/logo-sitef.png', name: 'SiTef from Fiserv' }]]);
  expect(providers[0]).toBe(sitef);
});

test.each([
  { key: 'sitef', found: true },
  { key: '  SiTeF ', found: true },
  { key: 'SITEF\n', found: true },
  { key: 'otro', found: false },
  { key: 'si tef', found: false },
  { key: '', found: false },
  { key: '   ', found: false },
  { key: null, found: false },
  { key: undefined, found: false },
])('findProvider($key) finds a provider: $found', ({ key, found }) => {
  expect(findProvider(key)).toBe(found ? sitef : null);
});

test.each([
  { name: 'a key and a sale', module: { key: 'x', sale: async () => ({}) }, is: true },
  { name: 'no sale', module: { key: 'x', checkTerminal: async () => ({}) }, is: false },
  { name: 'a sale that is no function', module: { key: 'x', sale: 'no' }, is: false },
  { name: 'no key', module: { sale: async () => ({}) }, is: false },
  { name: 'no default export', module: undefined, is: false },
])('a module with $name is a provider: $is', ({ module, is }) => {
  expect(isProvider(module as Parameters<typeof isProvider>[0])).toBe(is);
});
