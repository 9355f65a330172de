// @vitest-environment jsdom
// The header's backdrop follows the window's scroll past its offset; the layout
// variables land on the body.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { afterEach, expect, test } from 'vitest';
import { createAppTheme } from '../../theme/create-theme';
import { defaultSettings } from '../../theme/default-settings';
import { HeaderSection } from './header-section';
import { layoutClasses } from './layout-classes';
import { LayoutSection } from './layout-section';

afterEach(() => {
  cleanup();
  window.scrollY = 0;
});

const scrollTo = (y: number) =>
  act(() => {
    window.scrollY = y;
    fireEvent.scroll(window);
  });

test('scrolling past the top shows the backdrop; back at the top hides it', () => {
  const { container } = render(
    <ThemeProvider theme={createAppTheme(defaultSettings)}>
      <LayoutSection headerSection={<HeaderSection />} />
    </ThemeProvider>,
  );
  const header = container.querySelector(`.${layoutClasses.header}`)!;
  expect(header.getAttribute('data-scrolled')).toBe('false');
  scrollTo(40);
  expect(header.getAttribute('data-scrolled')).toBe('true');
  scrollTo(0);
  expect(header.getAttribute('data-scrolled')).toBe('false');
  expect(container.querySelector('#root__layout')?.classList.contains(layoutClasses.root)).toBe(true);
  expect(getComputedStyle(document.body).getPropertyValue('--layout-header-desktop-height')).toBe('72px');
});
