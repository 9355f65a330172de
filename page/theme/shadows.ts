// Shadows: the 25 elevation shadows recoloured to grey 500, and the named custom
// shadows (z1..z24, card, dialog, dropdown, one per palette colour).
import type { Shadows } from '@mui/material/styles';
import { alpha } from '@mui/material/styles';
import { colors, common, grey, paletteColorNames, type PaletteColorName } from './palette';

const c = grey[500];

export function elevationShadows(): Shadows {
  const a = alpha(c, 0.2);
  const b = alpha(c, 0.14);
  const d = alpha(c, 0.12);
  const u = (
    [
      [0, 2, 1, -1, 0, 1, 1, 0, 0, 1, 3, 0],
      [0, 3, 1, -2, 0, 2, 2, 0, 0, 1, 5, 0],
      [0, 3, 3, -2, 0, 3, 4, 0, 0, 1, 8, 0],
      [0, 2, 4, -1, 0, 4, 5, 0, 0, 1, 10, 0],
      [0, 3, 5, -1, 0, 5, 8, 0, 0, 1, 14, 0],
      [0, 3, 5, -1, 0, 6, 10, 0, 0, 1, 18, 0],
      [0, 4, 5, -2, 0, 7, 10, 1, 0, 2, 16, 1],
      [0, 5, 5, -3, 0, 8, 10, 1, 0, 3, 14, 2],
      [0, 5, 6, -3, 0, 9, 12, 1, 0, 3, 16, 2],
      [0, 6, 6, -3, 0, 10, 14, 1, 0, 4, 18, 3],
      [0, 6, 7, -4, 0, 11, 15, 1, 0, 4, 20, 3],
      [0, 7, 8, -4, 0, 12, 17, 2, 0, 5, 22, 4],
      [0, 7, 8, -4, 0, 13, 19, 2, 0, 5, 24, 4],
      [0, 7, 9, -4, 0, 14, 21, 2, 0, 5, 26, 4],
      [0, 8, 9, -5, 0, 15, 22, 2, 0, 6, 28, 5],
      [0, 8, 10, -5, 0, 16, 24, 2, 0, 6, 30, 5],
      [0, 8, 11, -5, 0, 17, 26, 2, 0, 6, 32, 5],
      [0, 9, 11, -5, 0, 18, 28, 2, 0, 7, 34, 6],
      [0, 9, 12, -6, 0, 19, 29, 2, 0, 7, 36, 6],
      [0, 10, 13, -6, 0, 20, 31, 3, 0, 8, 38, 7],
      [0, 10, 13, -6, 0, 21, 33, 3, 0, 8, 40, 7],
      [0, 10, 14, -6, 0, 22, 35, 3, 0, 8, 42, 7],
      [0, 11, 14, -7, 0, 23, 36, 3, 0, 9, 44, 8],
      [0, 11, 15, -7, 0, 24, 38, 3, 0, 9, 46, 8],
    ] as const
  ).map(
    (v) =>
      `${v[0]}px ${v[1]}px ${v[2]}px ${v[3]}px ${a},${v[4]}px ${v[5]}px ${v[6]}px ${v[7]}px ${b},${v[8]}px ${v[9]}px ${v[10]}px ${v[11]}px ${d}`,
  );
  return ['none', ...u] as Shadows;
}

export type CustomShadows = {
  z1: string;
  z4: string;
  z8: string;
  z12: string;
  z16: string;
  z20: string;
  z24: string;
  card: string;
  dialog: string;
  dropdown: string;
} & Record<PaletteColorName, string>;

export function customShadows(): CustomShadows {
  const t = alpha(c, 0.16);
  const perColour = Object.fromEntries(
    paletteColorNames.map((name) => [name, `0 8px 16px 0 ${alpha(colors[name].main, 0.24)}`]),
  ) as Record<PaletteColorName, string>;
  return {
    z1: `0 1px 2px 0 ${t}`,
    z4: `0 4px 8px 0 ${t}`,
    z8: `0 8px 16px 0 ${t}`,
    z12: `0 12px 24px -4px ${t}`,
    z16: `0 16px 32px -4px ${t}`,
    z20: `0 20px 40px -4px ${t}`,
    z24: `0 24px 48px 0 ${t}`,
    card: `0 0 2px 0 ${alpha(c, 0.2)}, 0 12px 24px -4px ${alpha(c, 0.12)}`,
    dialog: `-40px 40px 80px -8px ${alpha(common.black, 0.24)}`,
    dropdown: `0 0 2px 0 ${alpha(c, 0.24)}, -20px 20px 40px -4px ${alpha(c, 0.24)}`,
    ...perColour,
  };
}
