// Holds the interface settings, merged over the defaults from browser storage; a
// stored copy of another application version is replaced by the defaults.
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { SETTINGS_STORAGE_KEY, type AppSettings } from './default-settings';
import { SettingsContext, type SettingsContextValue } from './settings-context';
import { readStored, removeStored, writeStored } from './settings-storage';

function initialSettings(defaults: AppSettings, storageKey: string): AppSettings {
  const stored = readStored(storageKey);
  if (stored === null || typeof stored !== 'object') {
    writeStored(storageKey, defaults);
    return defaults;
  }
  const merged = { ...defaults, ...(stored as Partial<AppSettings>) };
  if ((stored as Partial<AppSettings>).version !== defaults.version) {
    removeStored(storageKey);
    writeStored(storageKey, defaults);
    return defaults;
  }
  return merged;
}

export interface SettingsProviderProps {
  children: ReactNode;
  defaultSettings: AppSettings;
  storageKey?: string;
}

export function SettingsProvider({ children, defaultSettings, storageKey = SETTINGS_STORAGE_KEY }: SettingsProviderProps) {
  const [state, setStateValue] = useState<AppSettings>(() => initialSettings(defaultSettings, storageKey));
  const [openDrawer, setOpenDrawer] = useState(false);

  const setState = useCallback(
    (patch: Partial<AppSettings>) =>
      setStateValue((previous) => {
        const next = { ...previous, ...patch };
        writeStored(storageKey, next);
        return next;
      }),
    [storageKey],
  );

  const onReset = useCallback(() => {
    setStateValue(defaultSettings);
    removeStored(storageKey);
  }, [defaultSettings, storageKey]);

  const value = useMemo<SettingsContextValue>(
    () => ({
      state,
      setState,
      setField: (name, fieldValue) => setState({ [name]: fieldValue } as Partial<AppSettings>),
      canReset: JSON.stringify(state) !== JSON.stringify(defaultSettings),
      onReset,
      openDrawer,
      onToggleDrawer: () => setOpenDrawer((open) => !open),
      onCloseDrawer: () => setOpenDrawer(false),
    }),
    [state, setState, onReset, openDrawer, defaultSettings],
  );

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}
