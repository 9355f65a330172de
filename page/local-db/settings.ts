// Key-value settings the till needs offline (`app_settings`) and the sync loops'
// marks (`sync_marks`). One statement per write; keys are never built into SQL.
import { execute, select } from './db';

export async function getLocalSetting(key: string): Promise<string | null> {
  const [row] = await select<{ value: string | null }>('SELECT value FROM app_settings WHERE key = ?', [key]);
  return row?.value ?? null;
}

/** The value as a finite number; null when absent, blank or not a number. */
export async function getLocalSettingNumber(key: string): Promise<number | null> {
  const text = await getLocalSetting(key);
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export async function setLocalSetting(key: string, value: string | null): Promise<void> {
  await execute(
    "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES (?, ?, datetime('now'))",
    [key, value],
  );
}

/** Writes each entry in turn; keys not in `settings` are kept. */
export async function replaceLocalSettings(settings: Readonly<Record<string, string | null>>): Promise<void> {
  for (const [key, value] of Object.entries(settings)) await setLocalSetting(key, value);
}

export async function leerMarca(key: string): Promise<string | null> {
  const [row] = await select<{ value: string }>('SELECT value FROM sync_marks WHERE key = ?', [key]);
  return row?.value ?? null;
}

export async function guardarMarca(key: string, value: string): Promise<void> {
  await execute(
    `INSERT INTO sync_marks (key, value, updated_at) VALUES (?, ?, datetime('now'))
     ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at`,
    [key, value],
  );
}
