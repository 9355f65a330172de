// The page frame: header, optional sidebar, main and footer; the layout
// variables go on the body so portals (dialogs, menus) see them too.
import Box from '@mui/material/Box';
import GlobalStyles from '@mui/material/GlobalStyles';
import { useTheme, type SxProps, type Theme } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { layoutClasses, layoutCssVars } from './layout-classes';

export interface LayoutSectionProps {
  children?: ReactNode;
  headerSection?: ReactNode;
  sidebarSection?: ReactNode;
  footerSection?: ReactNode;
  cssVars?: Record<string, string | number>;
  sx?: SxProps<Theme>;
  className?: string;
}

export function LayoutSection({ children, headerSection, sidebarSection, footerSection, cssVars, sx, className }: LayoutSectionProps) {
  const theme = useTheme();
  const column = (
    <>
      {headerSection}
      {children}
      {footerSection}
    </>
  );
  return (
    <>
      <GlobalStyles styles={{ body: { ...layoutCssVars(theme), ...cssVars } }} />
      <Box id="root__layout" className={[layoutClasses.root, className].filter(Boolean).join(' ')} sx={sx}>
        {sidebarSection ? (
          <>
            {sidebarSection}
            <Box display="flex" flex="1 1 auto" flexDirection="column" className={layoutClasses.sidebarContainer}>
              {column}
            </Box>
          </>
        ) : (
          column
        )}
      </Box>
    </>
  );
}

export function LayoutMain({ children, sx, className }: { children?: ReactNode; sx?: SxProps<Theme>; className?: string }) {
  return (
    <Box
      component="main"
      className={[layoutClasses.main, className].filter(Boolean).join(' ')}
      sx={[{ display: 'flex', flex: '1 1 auto', flexDirection: 'column' }, ...(Array.isArray(sx) ? sx : [sx])]}
    >
      {children}
    </Box>
  );
}
