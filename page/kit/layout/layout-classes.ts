// Class names and CSS variables of the page-frame layout.
import { prefixedClass } from '../../theme/class-prefix';
import type { Theme } from '@mui/material/styles';

export const layoutClasses = {
  root: prefixedClass('layout__root'),
  main: prefixedClass('layout__main'),
  header: prefixedClass('layout__header'),
  content: prefixedClass('layout__main__content'),
  sidebarContainer: prefixedClass('layout__sidebar__container'),
} as const;

/** Set on the body by LayoutSection; sizes in px. */
export const layoutCssVars = (theme: Theme): Record<string, string | number> => ({
  '--layout-nav-zIndex': theme.zIndex.drawer + 1,
  '--layout-nav-mobile-width': '288px',
  '--layout-header-blur': '8px',
  '--layout-header-zIndex': theme.zIndex.appBar + 1,
  '--layout-header-mobile-height': '64px',
  '--layout-header-desktop-height': '72px',
});
