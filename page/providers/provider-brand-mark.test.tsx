// @vitest-environment jsdom
// The provider's brand mark: its logo at the three heights, nothing for an unknown key,
// nothing once the image fails to load.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { ProviderBrandMark } from './provider-brand-mark';

afterEach(cleanup);

test.each([
  { size: undefined, height: 15 },
  { size: 'small' as const, height: 15 },
  { size: 'medium' as const, height: 22 },
  { size: 'large' as const, height: 34 },
])('size $size shows the logo $height px high', ({ size, height }) => {
  render(<ProviderBrandMark providerKey=" SITEF " size={size} />);
  const img = screen.getByRole('img', { name: 'SiTef from Fiserv' }) as HTMLImageElement;
  expect(img.getAttribute('src')).toBe('/logo-sitef.png');
  expect(img.style.height).toBe(`${height}px`);
});

test.each([{ key: 'otro' }, { key: '' }, { key: null }])('the key $key shows nothing', ({ key }) => {
  const { container } = render(<ProviderBrandMark providerKey={key} />);
  expect(container.innerHTML).toBe('');
});

test('an image that fails to load is hidden', () => {
  const { container } = render(<ProviderBrandMark providerKey="sitef" />);
  fireEvent.error(screen.getByRole('img', { name: 'SiTef from Fiserv' }));
  expect(container.innerHTML).toBe('');
});
