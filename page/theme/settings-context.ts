// The interface settings' context, shared by the provider and its readers.
import { createContext, useContext } from 'react';
import type { AppSettings } from './default-settings';

export interface SettingsContextValue {
  state: AppSettings;
  setState: (patch: Partial<AppSettings>) => void;
  setField: <K extends keyof AppSettings>(name: K, value: AppSettings[K]) => void;
  canReset: boolean;
  onReset: () => void;
  openDrawer: boolean;
  onToggleDrawer: () => void;
  onCloseDrawer: () => void;
}

export const SettingsContext = createContext<SettingsContextValue | undefined>(undefined);

export function useSettingsContext(): SettingsContextValue {
  const context = useContext(SettingsContext);
  if (!context) throw new Error('useSettingsContext must be use inside SettingsProvider');
  return context;
}
