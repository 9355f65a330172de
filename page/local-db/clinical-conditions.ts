// The catalogue of allergies and chronic conditions the clinical form offers. A
// replacement never leaves the catalogue empty or half-filled.
import { execute, select } from './db';
import { flag, replaceRowsById } from './replace-rows';

export interface IncomingClinicalCondition {
  id: string; type: string; name: string; isSeed?: boolean | null; isActive?: boolean | null;
}
export interface LocalClinicalCondition { id: string; type: string; name: string; is_seed: number; is_active: number }

const COLUMNS = ['id', 'type', 'name', 'is_seed', 'is_active'] as const;
// Inactive only when the back end says so.
const rowOf = (c: IncomingClinicalCondition) => [c.id, c.type, c.name, flag(c.isSeed, 0), flag(c.isActive, 1)];

export async function replaceLocalClinicalConditions(list: readonly IncomingClinicalCondition[]): Promise<void> {
  await replaceRowsById({ table: 'clinical_conditions', columns: COLUMNS, rows: list.map(rowOf) });
}

/** Active ones, by type then name. */
export async function listLocalClinicalConditions(): Promise<LocalClinicalCondition[]> {
  return select<LocalClinicalCondition>(
    'SELECT id, type, name, is_seed, is_active FROM clinical_conditions WHERE is_active = 1 ORDER BY type, name');
}

export async function addLocalClinicalCondition(condition: IncomingClinicalCondition): Promise<void> {
  await execute(`INSERT OR REPLACE INTO clinical_conditions (${COLUMNS.join(', ')}) VALUES (?, ?, ?, ?, ?)`, rowOf(condition));
}
