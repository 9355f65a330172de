// The interface settings the theme is built from. No screen changes them; a stored
// copy is only kept while it belongs to this build's version.
import { version } from '../../package.json';

export interface AppSettings {
  mode: 'light' | 'dark';
  direction: 'ltr' | 'rtl';
  contrast: 'default' | 'high';
  navLayout: 'vertical' | 'horizontal' | 'mini';
  primaryColor: 'default' | 'preset1' | 'preset2' | 'preset3' | 'preset4' | 'preset5';
  navColor: 'integrate' | 'apparent';
  compactLayout: boolean;
  /** Root font size in px. */
  fontSize: number;
  fontFamily: string;
  version: string;
}

export const APP_VERSION: string = version;
export const SETTINGS_STORAGE_KEY = 'app-settings';
export const THEME_MODE_STORAGE_KEY = 'theme-mode';

export const defaultSettings: AppSettings = {
  mode: 'light',
  direction: 'ltr',
  contrast: 'high',
  navLayout: 'vertical',
  primaryColor: 'preset5',
  navColor: 'apparent',
  compactLayout: true,
  fontSize: 16,
  fontFamily: 'Inter Variable',
  version: APP_VERSION,
};
