// Type scale: Barlow for the three big headings, the body font (Inter by default)
// for everything else. Sizes in rem of a 16 px root; media sizes apply upwards.
import type { TypographyVariantsOptions } from '@mui/material/styles';

const FALLBACK =
  '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol"';

/** "Inter Variable" also names the static "Inter" faces packed with the page. */
export function fontStack(family: string): string {
  const base = family.replace(/ Variable$/, '');
  return base === family ? `"${family}", ${FALLBACK}` : `"${family}", "${base}", ${FALLBACK}`;
}
export const headingFont = fontStack('Barlow');

export const pxToRem = (px: number): string => `${px / 16}rem`;

/** Breakpoint minimum widths (px) of the theme. */
export const breakpointValues = { xs: 0, sm: 600, md: 900, lg: 1200, xl: 1536 } as const;

type Breakpoint = 'sm' | 'md' | 'lg';
function responsive(sizes: Partial<Record<Breakpoint, number>>) {
  return Object.fromEntries(
    Object.entries(sizes).map(([bp, px]) => [
      `@media (min-width:${breakpointValues[bp as Breakpoint]}px)`,
      { fontSize: pxToRem(px) },
    ]),
  );
}

export function typographyScale(bodyFamily: string): TypographyVariantsOptions {
  const body = fontStack(bodyFamily);
  return {
    fontFamily: body,
    fontWeightLight: 300,
    fontWeightRegular: 400,
    fontWeightMedium: 500,
    fontWeightSemiBold: 600,
    fontWeightBold: 700,
    h1: { fontFamily: headingFont, fontWeight: 800, lineHeight: 80 / 64, fontSize: pxToRem(40), ...responsive({ sm: 52, md: 58, lg: 64 }) },
    h2: { fontFamily: headingFont, fontWeight: 800, lineHeight: 64 / 48, fontSize: pxToRem(32), ...responsive({ sm: 40, md: 44, lg: 48 }) },
    h3: { fontFamily: headingFont, fontWeight: 700, lineHeight: 1.5, fontSize: pxToRem(24), ...responsive({ sm: 26, md: 30, lg: 32 }) },
    h4: { fontWeight: 700, lineHeight: 1.5, fontSize: pxToRem(20), ...responsive({ md: 24 }) },
    h5: { fontWeight: 700, lineHeight: 1.5, fontSize: pxToRem(18), ...responsive({ sm: 19 }) },
    h6: { fontWeight: 600, lineHeight: 28 / 18, fontSize: pxToRem(17), ...responsive({ sm: 18 }) },
    subtitle1: { fontWeight: 600, lineHeight: 1.5, fontSize: pxToRem(16) },
    subtitle2: { fontWeight: 600, lineHeight: 22 / 14, fontSize: pxToRem(14) },
    body1: { lineHeight: 1.5, fontSize: pxToRem(16) },
    body2: { lineHeight: 22 / 14, fontSize: pxToRem(14) },
    caption: { lineHeight: 1.5, fontSize: pxToRem(12) },
    overline: { fontWeight: 700, lineHeight: 1.5, fontSize: pxToRem(12), textTransform: 'uppercase' },
    button: { fontWeight: 700, lineHeight: 24 / 14, fontSize: pxToRem(14), textTransform: 'unset' },
  };
}
