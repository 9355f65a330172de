// The chain's logo: the packed "/logo/logo.svg" (or the square brand mark), contained
// in its box without distortion, linking home unless it is disabled.
import Box, { type BoxProps } from '@mui/material/Box';
import { prefixedClass } from '../../theme/class-prefix';

export const logoClasses = { root: prefixedClass('logo__root') };

export interface LogoProps extends Omit<BoxProps, 'children'> {
  /** Box size in px; the drawing is contained in it. */
  width?: number;
  height?: number;
  /** The square brand mark instead of the wordmark. */
  mark?: boolean;
  /** Where the link goes; false shows the logo without a link. */
  href?: string | false;
  /** Ignores the pointer. */
  disabled?: boolean;
}

export function Logo({ width, height = 40, mark = false, href = '/', disabled = false, className, sx, ...rest }: LogoProps) {
  const link = href !== false;
  return (
    <Box
      component={link ? 'a' : 'div'}
      {...(link ? { href, 'aria-label': 'Farmacia La Quorvane, inicio' } : {})}
      className={[logoClasses.root, className].filter(Boolean).join(' ')}
      sx={[
        { display: 'inline-flex', flexShrink: 0, width, height, ...(disabled && { pointerEvents: 'none' }) },
        ...(Array.isArray(sx) ? sx : [sx]),
      ]}
      {...rest}
    >
      <img
        src={mark ? '/logo-marca.png' : '/logo/logo.svg'}
        alt="Farmacia La Quorvane"
        style={{ height: '100%', width: width === undefined ? 'auto' : '100%', objectFit: 'contain' }}
      />
    </Box>
  );
}
