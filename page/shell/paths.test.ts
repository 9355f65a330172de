// `returnTo` is followed only when it stays on the page's own origin.
import { expect, test } from 'vitest';
import { safeReturnTo, signInReturningTo } from './paths';

const ORIGIN = 'http://127.0.0.1:4321';

test.each([
  { returnTo: '/dashboard', to: '/dashboard' },
  { returnTo: '/dashboard?x=1#y', to: '/dashboard?x=1#y' },
  { returnTo: '/', to: '/' },
  { returnTo: '//evil.example/x', to: '/dashboard' },
  { returnTo: '/\\evil.example', to: '/dashboard' },
  { returnTo: '/\t/evil.example', to: '/dashboard' },
  { returnTo: '/\n/evil.example', to: '/dashboard' },
  { returnTo: 'https://evil.example/dashboard', to: '/dashboard' },
  { returnTo: 'javascript:alert(1)', to: '/dashboard' },
  { returnTo: 'dashboard', to: '/dashboard' },
  { returnTo: '', to: '/dashboard' },
  { returnTo: null, to: '/dashboard' },
])('returnTo $returnTo → $to', ({ returnTo, to }) => {
  const target = safeReturnTo(returnTo, '/dashboard');
  expect(target).toBe(to);
  // Whatever is followed resolves on the page's own origin.
  expect(new URL(target, `${ORIGIN}/auth/jwt/sign-in`).origin).toBe(ORIGIN);
});

test('the sign-in address carries the path URL-encoded', () => {
  expect(signInReturningTo('/dashboard')).toBe('/auth/jwt/sign-in?returnTo=%2Fdashboard');
});
