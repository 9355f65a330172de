// Settings and marks over real SQLite with the real migrations.
import { expect, test } from 'vitest';
import { select } from './db';
import {
  getLocalSetting,
  getLocalSettingNumber,
  guardarMarca,
  leerMarca,
  replaceLocalSettings,
  setLocalSetting,
} from './settings';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

test.each([
  { value: '16', number: 16 },
  { value: ' 0.5 ', number: 0.5 },
  { value: ' ', number: null },
  { value: '', number: null },
  { value: 'dieciséis', number: null },
  { value: 'Infinity', number: null },
  { value: null, number: null },
])('getLocalSettingNumber of $value is $number', async ({ value, number }) => {
  await setLocalSetting('iva', value);
  expect(await getLocalSettingNumber('iva')).toBe(number);
});

test('absent settings and marks read as null', async () => {
  expect(await getLocalSetting('nada')).toBeNull();
  expect(await getLocalSettingNumber('nada')).toBeNull();
  expect(await leerMarca('nada')).toBeNull();
});

test('replaceLocalSettings writes the given keys and keeps the others', async () => {
  await setLocalSetting('pos_caja_emparejada', 'caja-1');
  await setLocalSetting('igtf', '3');
  await replaceLocalSettings({ igtf: '2', iva: '16' });
  expect(await select('SELECT key, value FROM app_settings ORDER BY key')).toEqual([
    { key: 'igtf', value: '2' },
    { key: 'iva', value: '16' },
    { key: 'pos_caja_emparejada', value: 'caja-1' },
  ]);
});

test('guardarMarca upserts the mark and stamps it', async () => {
  await guardarMarca('delta:products', '2025-03-07 14:30:00');
  await guardarMarca('delta:products', '2025-03-08 09:00:00');
  expect(await leerMarca('delta:products')).toBe('2025-03-08 09:00:00');
  const [row] = await select<{ n: number; updated_at: string }>('SELECT COUNT(*) AS n, updated_at FROM sync_marks');
  expect(row?.n).toBe(1);
  expect(row?.updated_at).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
});
