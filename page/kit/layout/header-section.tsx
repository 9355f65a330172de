// The sticky top bar: transparent until the window scrolls, then a blurred
// backdrop and (unless disabled) a soft shadow fade in below it.
import AppBar from '@mui/material/AppBar';
import Box from '@mui/material/Box';
import Container from '@mui/material/Container';
import { alpha, useTheme, type Breakpoint, type SxProps, type Theme } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { layoutClasses } from './layout-classes';
import { useScrollOffsetTop } from './use-scroll-offset-top';

export interface HeaderSectionProps {
  slots?: { topArea?: ReactNode; leftArea?: ReactNode; centerArea?: ReactNode; rightArea?: ReactNode; bottomArea?: ReactNode };
  disableOffset?: boolean;
  disableElevation?: boolean;
  layoutQuery?: Breakpoint;
  sx?: SxProps<Theme>;
}

export function HeaderSection({ slots, disableOffset, disableElevation, layoutQuery = 'md', sx }: HeaderSectionProps) {
  const theme = useTheme();
  const scrolled = useScrollOffsetTop(0) && !disableOffset;
  const fade = theme.transitions.create('opacity', {
    easing: theme.transitions.easing.easeInOut,
    duration: theme.transitions.duration.shorter,
  });

  return (
    <AppBar
      position="sticky"
      color="transparent"
      className={layoutClasses.header}
      data-scrolled={scrolled ? 'true' : 'false'}
      sx={[
        {
          zIndex: 'var(--layout-header-zIndex)',
          '&::before': {
            ...theme.appMixins.bgBlur({ color: alpha(theme.palette.background.default, 0.8), blur: 8 }),
            content: '""',
            position: 'absolute',
            inset: 0,
            zIndex: -1,
            opacity: scrolled ? 1 : 0,
            transition: fade,
          },
        },
        ...(Array.isArray(sx) ? sx : [sx]),
      ]}
    >
      {slots?.topArea}
      <Container
        maxWidth={false}
        sx={{
          display: 'flex',
          alignItems: 'center',
          height: 'var(--layout-header-mobile-height)',
          [theme.breakpoints.up(layoutQuery)]: { height: 'var(--layout-header-desktop-height)' },
        }}
      >
        {slots?.leftArea}
        <Box sx={{ display: 'flex', flex: '1 1 auto', justifyContent: 'center' }}>{slots?.centerArea}</Box>
        {slots?.rightArea}
      </Container>
      {slots?.bottomArea}
      {!disableElevation && (
        <Box
          aria-hidden
          sx={{
            position: 'absolute',
            left: 0,
            right: 0,
            bottom: 0,
            m: 'auto',
            height: 24,
            width: 'calc(100% - 48px)',
            zIndex: -2,
            borderRadius: '50%',
            boxShadow: theme.customShadows.z8,
            opacity: scrolled ? 0.48 : 0,
            transition: fade,
          }}
        />
      )}
    </AppBar>
  );
}
