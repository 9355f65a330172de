// The quoted discount as a table: today's price against the quote's, its discount and expiry.
import { expect, test } from 'vitest';
import { quotedDiscountFraction } from './quotes';

test.each([
  { today: 10, quoted: 8, percent: 0, expired: false, fraction: 0.2 },
  { today: 7.5, quoted: 8, percent: 0, expired: false, fraction: 0 },
  { today: 8, quoted: 8, percent: 0, expired: false, fraction: 0 },
  { today: 10, quoted: 10, percent: 10, expired: false, fraction: 0.1 },
  { today: 10, quoted: 8, percent: 0, expired: true, fraction: 0 },
  { today: 0, quoted: 8, percent: 0, expired: false, fraction: 0 },
  { today: 10, quoted: 0, percent: 0, expired: false, fraction: 0 },
  { today: 10, quoted: 8, percent: 100, expired: false, fraction: 0 },
  { today: 10, quoted: 8, percent: Number.NaN, expired: false, fraction: 0.2 },
])('today $today, quoted $quoted less $percent %, expired $expired: $fraction', ({ today, quoted, percent, expired, fraction }) => {
  expect(quotedDiscountFraction({ currentUnitPriceUsd: today, quotedUnitPriceUsd: quoted, quotedDiscountPercent: percent, expired }))
    .toBeCloseTo(fraction, 10);
});
