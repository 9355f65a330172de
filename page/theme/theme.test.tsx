// @vitest-environment jsdom
// Theme tokens, the stored settings' version rule, and the dialog Enter rule.
import Autocomplete from '@mui/material/Autocomplete';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import TextField from '@mui/material/TextField';
import { cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createAppTheme } from './create-theme';
import { defaultSettings, SETTINGS_STORAGE_KEY } from './default-settings';
import { useSettingsContext } from './settings-context';
import { SettingsProvider } from './settings-provider';
import { AppThemeProvider } from './theme-provider';

afterEach(cleanup);
beforeEach(() => localStorage.clear());

function Providers({ children }: { children: ReactNode }) {
  return (
    <SettingsProvider defaultSettings={defaultSettings}>
      <AppThemeProvider>{children}</AppThemeProvider>
    </SettingsProvider>
  );
}

describe('theme', () => {
  test('carries the chain tokens', () => {
    const theme = createAppTheme();
    expect(theme.palette.primary).toMatchObject({ main: '#FF3030', lighter: '#FFE3D5', darker: '#7A0930' });
    expect(theme.palette.warning.contrastText).toBe('#1C252E');
    expect(theme.palette.background.default).toBe('#FFFFFF'); // "high" contrast
    expect(theme.customShadows.card).toBe(theme.customShadows.z1);
    expect(theme.typography.h1.fontFamily).toMatch(/^"Barlow"/);
    expect(theme.typography.body1.fontFamily ?? theme.typography.fontFamily).toMatch(/^"Inter Variable", "Inter"/);
    expect(theme.components?.MuiChip?.defaultProps?.variant).toBe('soft');
  });
});

describe('SettingsProvider', () => {
  test.each([
    { stored: JSON.stringify({ ...defaultSettings, version: '0.0.1', fontSize: 20 }), fontSize: 16 },
    { stored: JSON.stringify({ ...defaultSettings, fontSize: 20 }), fontSize: 20 },
    { stored: JSON.stringify({ fontSize: 20 }), fontSize: 16 },
    { stored: 'undefined', fontSize: 16 },
  ])('stored $stored gives root size $fontSize', ({ stored, fontSize }) => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, stored);
    const { result } = renderHook(() => useSettingsContext(), {
      wrapper: ({ children }) => <SettingsProvider defaultSettings={defaultSettings}>{children}</SettingsProvider>,
    });
    expect(result.current.state.fontSize).toBe(fontSize);
    expect(JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY) ?? '{}').version).toBe(defaultSettings.version);
  });

  test('outside the provider the context fails', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useSettingsContext())).toThrow('useSettingsContext must be use inside SettingsProvider');
  });
});

describe('dialog Enter rule', () => {
  function Form({ onSave, disabled = false }: { onSave: () => void; disabled?: boolean }) {
    return (
      <Providers>
        <Dialog open>
          <DialogContent>
            <TextField label="Monto" />
            <TextField label="Nota" multiline />
            <Autocomplete options={['Uno', 'Dos']} renderInput={(params) => <TextField {...params} label="Banco" />} />
          </DialogContent>
          <DialogActions>
            <Button variant="contained" onClick={() => onSave()}>Primero</Button>
            <Button variant="contained" onClick={onSave} disabled={disabled}>Guardar</Button>
            <Button variant="outlined">Cancelar</Button>
          </DialogActions>
        </Dialog>
      </Providers>
    );
  }

  test('Enter on a one-line field clicks the last enabled contained action', () => {
    const saves: string[] = [];
    render(<Form onSave={() => saves.push('guardar')} />);
    const event = fireEvent.keyDown(screen.getByLabelText('Monto'), { key: 'Enter' });
    expect(saves).toEqual(['guardar']);
    expect(event).toBe(false); // default prevented
  });

  test('with that action disabled the earlier enabled contained one is clicked', () => {
    const onSave = vi.fn();
    render(<Form onSave={onSave} disabled />);
    fireEvent.keyDown(screen.getByLabelText('Monto'), { key: 'Enter' });
    expect(onSave).toHaveBeenCalledTimes(1); // "Primero": the last enabled one
  });

  test.each([
    { field: 'Nota', init: {} },
    { field: 'Banco', init: {} },
    { field: 'Monto', init: { shiftKey: true } },
    { field: 'Monto', init: { isComposing: true } },
  ])('Enter on $field $init submits nothing', ({ field, init }) => {
    const onSave = vi.fn();
    render(<Form onSave={onSave} />);
    fireEvent.keyDown(screen.getByLabelText(field), { key: 'Enter', ...init });
    expect(onSave).not.toHaveBeenCalled();
  });

  test('no enabled contained action: nothing happens', () => {
    render(
      <Providers>
        <Dialog open>
          <TextField label="Monto" />
          <DialogActions>
            <Button variant="contained" disabled>Guardar</Button>
          </DialogActions>
        </Dialog>
      </Providers>,
    );
    expect(fireEvent.keyDown(screen.getByLabelText('Monto'), { key: 'Enter' })).toBe(true);
  });
});

test('a wheel turn over a focused number field takes the focus away', () => {
  render(
    <Providers>
      <TextField label="Monto" type="number" defaultValue="12" />
    </Providers>,
  );
  const field = screen.getByLabelText<HTMLInputElement>('Monto');
  field.focus();
  fireEvent.wheel(field, { deltaY: 100 });
  expect(document.activeElement).not.toBe(field);
  expect(field.value).toBe('12');
});
