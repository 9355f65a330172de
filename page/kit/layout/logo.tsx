// The chain's logo as the top bar shows it: the packed "/logo/logo.svg", linking home.
import Box, { type BoxProps } from '@mui/material/Box';
import { prefixedClass } from '../../theme/class-prefix';

export const logoClasses = { root: prefixedClass('logo__root') };

export interface LogoProps extends Omit<BoxProps, 'children'> {
  /** Height in px; the width follows the drawing. */
  height?: number;
  /** The square mark instead of the wordmark. */
  mark?: boolean;
}

export function Logo({ height = 40, mark = false, className, sx, ...rest }: LogoProps) {
  return (
    <Box
      component="a"
      href="/"
      aria-label="Farmacia La Quorvane"
      className={[logoClasses.root, className].filter(Boolean).join(' ')}
      sx={[{ display: 'inline-flex', flexShrink: 0, height }, ...(Array.isArray(sx) ? sx : [sx])]}
      {...rest}
    >
      <img src={mark ? '/logo-marca.png' : '/logo/logo.svg'} alt="" style={{ height: '100%', width: 'auto' }} />
    </Box>
  );
}
