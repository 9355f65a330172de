// The icon component: draws from the packed offline set only (this build of the icon
// library has no network look-up); an unknown key draws nothing and warns.
import { Icon } from '@iconify/react/offline';
import Box, { type BoxProps } from '@mui/material/Box';
import { prefixedClass } from '../../theme/class-prefix';
import { offlineIconSet, registerOfflineIcons } from './register-icons';

export const iconifyClasses = { root: prefixedClass('iconify__root') };

export interface IconifyProps extends Omit<BoxProps, 'children' | 'width' | 'height'> {
  icon: string;
  width?: number;
  height?: number;
}

export function Iconify({ icon, width = 20, height, className, sx, ...rest }: IconifyProps) {
  registerOfflineIcons();
  if (!offlineIconSet[icon]) {
    console.warn(
      `Icon "${icon}" is currently loaded online, which may cause flickering effects.\n` +
        'To ensure a smoother experience, please register your icon collection for offline use.',
    );
  }
  const h = height ?? width;
  return (
    <Box
      component="span"
      className={[iconifyClasses.root, className].filter(Boolean).join(' ')}
      sx={[
        { width, height: h, flexShrink: 0, display: 'inline-flex', '& > *': { pointerEvents: 'none' } },
        ...(Array.isArray(sx) ? sx : [sx]),
      ]}
      {...rest}
    >
      <Icon icon={icon} width={width} height={h} />
    </Box>
  );
}
