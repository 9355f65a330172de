// The stored terminal selection: the branch and till the page works for, kept in browser
// storage under "pos-terminal-selection" and read back through its schema. No React here:
// the provider (terminal-context.tsx) and sign-out both use it.
import { z } from 'zod';
import { readStored, removeStored, writeStored } from './token-storage';

export const TERMINAL_SELECTION_KEY = 'pos-terminal-selection';

export interface TerminalSelection {
  branch: { id: string; name: string; rif: string; isActive: boolean; isWithholdingAgent: boolean };
  terminal: { id: string; branchId: string; code: string; name?: string | null; isActive: boolean };
}

const StoredSelectionSchema = z.object({
  branch: z.object({
    id: z.string().min(1),
    name: z.string(),
    rif: z.string(),
    isActive: z.boolean(),
    isWithholdingAgent: z.boolean(),
  }),
  terminal: z.object({
    id: z.string().min(1),
    branchId: z.string(),
    code: z.string(),
    name: z.string().nullish(),
    isActive: z.boolean(),
  }),
});

/** The stored selection, or null when there is none or it cannot be read. */
export function readStoredTerminalSelection(): TerminalSelection | null {
  const raw = readStored(TERMINAL_SELECTION_KEY);
  if (!raw) return null;
  try {
    const result = StoredSelectionSchema.safeParse(JSON.parse(raw));
    return result.success ? result.data : null;
  } catch {
    return null;
  }
}

export function clearStoredTerminalSelection(): void {
  removeStored(TERMINAL_SELECTION_KEY);
}

/** Keeps the selection for the next page load; null forgets it. */
export function storeTerminalSelection(selection: TerminalSelection | null): void {
  if (selection) writeStored(TERMINAL_SELECTION_KEY, JSON.stringify(selection));
  else clearStoredTerminalSelection();
}
