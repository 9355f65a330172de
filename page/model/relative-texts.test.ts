// The profile's relative texts: last purchase and prescription expiry.
import { expect, test } from 'vitest';
import { expiryText, lastPurchaseText } from './relative-texts';

test.each([
  { days: 0, text: 'hoy' },
  { days: 1, text: 'ayer' },
  { days: 29, text: 'hace 29 días' },
  { days: 45, text: 'hace 1 mes' },
  { days: 59, text: 'hace 1 mes' },
  { days: 75, text: 'hace 2 meses' },
  { days: 400, text: 'hace 13 meses' },
])('lastPurchaseText($days) = $text', ({ days, text }) => expect(lastPurchaseText(days)).toBe(text));

const NOW = new Date('2026-03-10T15:00:00.000Z');
test.each([
  { expiresAt: null, text: 'sin vencimiento' },
  { expiresAt: 'mañana', text: 'sin vencimiento' },
  { expiresAt: '2026-03-08T15:00:00.000Z', text: 'vencido el 08/03/2026' },
  { expiresAt: '2026-03-10T15:00:00.000Z', text: 'vence hoy' },
  { expiresAt: '2026-03-11T10:00:00.000Z', text: 'vence mañana' },
  { expiresAt: '2026-03-20 15:00:00', text: 'vence en 10 días (20/03/2026)' },
  { expiresAt: '2026-03-25T15:00:00.000Z', text: 'vence en 15 días (25/03/2026)' },
  { expiresAt: '2026-03-26T15:00:00.000Z', text: 'vence el 26/03/2026' },
])('expiryText($expiresAt) = $text', ({ expiresAt, text }) => expect(expiryText(expiresAt, NOW)).toBe(text));
