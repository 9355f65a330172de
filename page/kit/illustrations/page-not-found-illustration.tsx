// A page that is not there: a card with a torn corner, a magnifier and a "404" in
// the theme's colours. Drawn inline (nothing to fetch); decorative, hidden from readers.
import Box, { type BoxProps } from '@mui/material/Box';
import { useTheme } from '@mui/material/styles';

export function PageNotFoundIllustration({ sx, ...rest }: Omit<BoxProps, 'children'>) {
  const theme = useTheme();
  const primary = theme.palette.primary.main;
  const light = theme.palette.primary.lighter ?? theme.palette.primary.light;
  const grey = theme.palette.grey[300];
  const dark = theme.palette.grey[600];

  return (
    <Box
      component="svg"
      viewBox="0 0 480 360"
      aria-hidden="true"
      focusable="false"
      sx={[{ width: 1, maxWidth: 320, height: 'auto' }, ...(Array.isArray(sx) ? sx : [sx])]}
      {...rest}
    >
      <ellipse cx="240" cy="318" rx="170" ry="18" fill={grey} opacity="0.6" />
      <path d="M120 60h180l60 60v180a12 12 0 0 1-12 12H120a12 12 0 0 1-12-12V72a12 12 0 0 1 12-12z" fill="#ffffff" stroke={grey} strokeWidth="4" />
      <path d="M300 60v48a12 12 0 0 0 12 12h48" fill={light} stroke={grey} strokeWidth="4" />
      <rect x="140" y="104" width="120" height="12" rx="6" fill={grey} />
      <rect x="140" y="132" width="180" height="12" rx="6" fill={grey} />
      <rect x="140" y="160" width="150" height="12" rx="6" fill={grey} />
      <text x="230" y="250" textAnchor="middle" fontFamily="inherit" fontSize="72" fontWeight="800" fill={primary}>
        404
      </text>
      <circle cx="338" cy="228" r="44" fill={light} fillOpacity="0.5" stroke={dark} strokeWidth="10" />
      <path d="M370 262l46 46" stroke={dark} strokeWidth="16" strokeLinecap="round" />
      <path d="M320 214l36 28M356 214l-36 28" stroke={primary} strokeWidth="8" strokeLinecap="round" />
    </Box>
  );
}
