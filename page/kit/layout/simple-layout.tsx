// The simple page frame of the sign-in and not-found pages: a full-width header
// with the logo, no footer, and optionally a narrow centred content column.
import Box from '@mui/material/Box';
import type { Breakpoint, SxProps, Theme } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { HeaderSection, type HeaderSectionProps } from './header-section';
import { LayoutMain, LayoutSection } from './layout-section';
import { layoutClasses } from './layout-classes';
import { Logo } from './logo';

export interface SimpleLayoutProps {
  children?: ReactNode;
  slotProps?: { header?: Partial<HeaderSectionProps>; main?: { sx?: SxProps<Theme> }; content?: { compact?: boolean } };
  layoutQuery?: Breakpoint;
  cssVars?: Record<string, string | number>;
  sx?: SxProps<Theme>;
}

export function SimpleLayout({ children, slotProps, layoutQuery = 'md', cssVars, sx }: SimpleLayoutProps) {
  const header = slotProps?.header;
  return (
    <LayoutSection
      headerSection={
        <HeaderSection
          layoutQuery={layoutQuery}
          {...header}
          slots={{ leftArea: <Logo />, ...header?.slots }}
        />
      }
      cssVars={{ '--layout-simple-content-compact-width': '448px', ...cssVars }}
      sx={sx}
    >
      <LayoutMain sx={slotProps?.main?.sx}>
        {slotProps?.content?.compact ? (
          <LayoutCompactContent layoutQuery={layoutQuery}>{children}</LayoutCompactContent>
        ) : (
          children
        )}
      </LayoutMain>
    </LayoutSection>
  );
}

export function LayoutCompactContent({ children, layoutQuery = 'md', sx }: { children?: ReactNode; layoutQuery?: Breakpoint; sx?: SxProps<Theme> }) {
  return (
    <Box
      className={layoutClasses.content}
      sx={[
        (theme) => ({
          width: 1,
          mx: 'auto',
          display: 'flex',
          flex: '1 1 auto',
          textAlign: 'center',
          flexDirection: 'column',
          p: theme.spacing(3, 2, 10, 2),
          maxWidth: 'var(--layout-simple-content-compact-width)',
          [theme.breakpoints.up(layoutQuery)]: { justifyContent: 'center', p: theme.spacing(10, 0, 10, 0) },
        }),
        ...(Array.isArray(sx) ? sx : [sx]),
      ]}
    >
      {children}
    </Box>
  );
}
