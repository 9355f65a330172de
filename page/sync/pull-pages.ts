// What every pull shares: the list answer read at the edge (`data`, `total`, `asOf`,
// `siguiente`), the numbered-page walk, and the readers of wire values that may come
// as numbers, texts or not at all.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';

export type WireRow = Record<string, unknown>;

const ListAnswerSchema = z.object({
  data: z.array(z.record(z.string(), z.unknown())),
  total: z.number().optional(),
  asOf: z.string().optional(),
  siguiente: z.string().nullable().optional(),
});
export type ListAnswer = z.infer<typeof ListAnswerSchema>;

/** One GET of a list; an answer that is not a list is refused with the path in the message. */
export async function getList(path: string, params: Record<string, unknown>): Promise<ListAnswer> {
  const { data } = await apiClient.get<unknown>(path, { params });
  const parsed = ListAnswerSchema.safeParse(data);
  if (!parsed.success) throw new Error(`${path}: la respuesta no trae una lista (data) legible.`);
  return parsed.data;
}

export interface PagedFetch {
  /** Rows received, repeats included. */
  received: number;
  /** The first page's `asOf`. */
  asOf: string | null;
  /** Every page's `total`, as given (a page that shifted under the pull shows here). */
  totals: number[];
}

/**
 * Numbered pages from 1 until an empty page or `total` rows, each handed to `onPage` in
 * order; the next page is asked for while the current one is stored (the back end and
 * the database work at once), and made ready by `prepare` as soon as it arrives, while
 * the page before is still being stored. A failing page leaves the earlier ones stored.
 */
export async function fetchNumberedPages<T = WireRow[]>(
  path: string,
  params: Record<string, unknown>,
  limit: number,
  onPage: (page: T) => Promise<void>,
  prepare: (rows: WireRow[]) => T = (rows) => rows as T,
): Promise<PagedFetch> {
  const result: PagedFetch = { received: 0, asOf: null, totals: [] };
  const ask = (page: number): Promise<{ answer: ListAnswer; ready: T | null }> => {
    const asked = getList(path, { ...params, page, limit })
      .then((answer) => ({ answer, ready: answer.data.length ? prepare(answer.data) : null }));
    // Read below, or dropped when storing the page before it failed.
    asked.catch(() => undefined);
    return asked;
  };
  let next: ReturnType<typeof ask> | null = ask(1);
  for (let page = 1; next; page += 1) {
    const { answer, ready } = await next;
    next = null;
    if (page === 1) result.asOf = answer.asOf ?? null;
    if (answer.total !== undefined) result.totals.push(answer.total);
    if (!answer.data.length || ready === null) break;
    if (answer.total === undefined || result.received + answer.data.length < answer.total) next = ask(page + 1);
    await onPage(ready);
    result.received += answer.data.length;
  }
  return result;
}

/** A number, or a text that reads as one; anything else is null. */
export function wireNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value.trim());
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

export const wireText = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** 1 for true (or a true-ish 1 / "true"), else 0. */
export const wireFlag = (value: unknown): 0 | 1 => (value === true || value === 1 || value === 'true' ? 1 : 0);

/** The `name` of a nested object (`category`, `brand`), else null. */
export const nestedName = (value: unknown): string | null =>
  typeof value === 'object' && value !== null ? wireText((value as WireRow).name) : null;

export const wireRows = (value: unknown): WireRow[] =>
  Array.isArray(value) ? value.filter((v): v is WireRow => typeof v === 'object' && v !== null && !Array.isArray(v)) : [];

/** The rows with a text `id`; the others are logged under `tag` and left out. */
export function withIds(rows: readonly WireRow[], tag: string): WireRow[] {
  const kept = rows.filter((r) => typeof r.id === 'string' && r.id !== '');
  if (kept.length < rows.length) console.warn(`[${tag}] ${rows.length - kept.length} fila(s) sin id en la respuesta; se dejan fuera.`);
  return kept;
}
