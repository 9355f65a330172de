// @vitest-environment jsdom
// The window events between the screens: each sender fires its name with its detail.
import { expect, test } from 'vitest';
import {
  devolucionDesdeLaNota, openEmissionRecovery, registerRecoveredReturn, registerRecoveredSale, takeWaitingRecoveredReturn,
} from './events';

const nota = { documentNumber: 'A1-NC-00000003', facturaAfectada: 'A1-00000007' };

test.each([
  { name: 'velto:open-emission-recovery', send: () => openEmissionRecovery(), detail: null },
  { name: 'velto:register-recovered-sale', send: () => registerRecoveredSale({ clientUuid: 'v1' }), detail: { clientUuid: 'v1' } },
  { name: 'velto:register-recovered-return', send: () => registerRecoveredReturn(nota), detail: nota },
  { name: 'velto:devolucion-desde-la-nota', send: () => devolucionDesdeLaNota({ ...nota, ticketId: 't-9' }), detail: { ...nota, ticketId: 't-9' } },
])('$name', ({ name, send, detail }) => {
  const heard: unknown[] = [];
  const listener = (event: Event) => heard.push((event as CustomEvent).detail);
  window.addEventListener(name, listener);
  send();
  window.removeEventListener(name, listener);
  expect(heard).toEqual([detail]);
});

test('a recovered return no screen takes waits for the first screen that comes, once', () => {
  registerRecoveredReturn(nota);
  expect(takeWaitingRecoveredReturn()).toEqual(nota);
  expect(takeWaitingRecoveredReturn()).toBeNull();
});

test('a recovered return a listening screen takes does not wait', () => {
  const take = (event: Event) => event.preventDefault();
  window.addEventListener('velto:register-recovered-return', take);
  registerRecoveredReturn(nota);
  window.removeEventListener('velto:register-recovered-return', take);
  expect(takeWaitingRecoveredReturn()).toBeNull();
});
