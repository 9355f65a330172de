// The physicians' list pulled from the back end and its search for the prescription
// form. A replacement never leaves the list empty or half-filled.
import { select } from './db';
import { replaceRowsById, textOrNull } from './replace-rows';
import { buildSearchText, normalizeSearchText } from './search-text';

export interface IncomingPrescriber {
  id: string; fullName: string; mppsNumber?: string | null; nationalId?: string | null; specialty?: string | null;
}
export interface LocalPrescriber {
  id: string; full_name: string; mpps_number: string | null; national_id: string | null; specialty: string | null;
}

export async function replaceLocalPrescribers(list: readonly IncomingPrescriber[]): Promise<void> {
  await replaceRowsById({
    table: 'prescribers',
    columns: ['id', 'full_name', 'mpps_number', 'national_id', 'specialty', 'search_text'],
    rows: list.map((p) => [p.id, p.fullName, textOrNull(p.mppsNumber), textOrNull(p.nationalId), textOrNull(p.specialty),
      buildSearchText([p.fullName, p.mppsNumber, p.nationalId, p.specialty])]),
  });
}

/** By name, registration or identity number; rows stored before `search_text` existed match on the raw columns. */
export async function searchLocalPrescribers(text: string, limit = 20): Promise<LocalPrescriber[]> {
  const query = text.trim();
  if (!query) return [];
  return select<LocalPrescriber>(
    `SELECT id, full_name, mpps_number, national_id, specialty FROM prescribers
     WHERE search_text LIKE '%' || ? || '%'
        OR (search_text IS NULL AND (full_name LIKE '%' || ? || '%' OR mpps_number LIKE '%' || ? || '%' OR national_id LIKE '%' || ? || '%'))
     ORDER BY full_name LIMIT ?`,
    [normalizeSearchText(query), query, query, query, limit]);
}
