// Which branch and till this page works for: resolved from the local copies first,
// then from the back end; a stored selection checked again; the branch's fiscal
// condition read afresh. No React here: the provider calls these.
import { z } from 'zod';
import { findLocalBranch, findLocalTerminal, type LocalBranchRow, type LocalTerminalRow } from '../local-db/till-store';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import type { TerminalPairing } from './pairing-store';
import {
  PROBLEMA_CAJA_DESACTIVADA,
  PROBLEMA_CAJA_SIN_RESOLVER,
  PROBLEMA_SUCURSAL_DESACTIVADA,
  problemFromError,
  type Problem,
} from '../backend/problems';
import { fetchMyTerminal } from './terminal-api';
import type { TerminalSelection } from './terminal-selection';

export const PREFIJO_SIN_DATOS_GUARDADOS =
  'Esta caja todavía no tiene sus datos guardados y necesita el servidor para pedirlos. ';

export type Resolution = { selection: TerminalSelection } | { problema: Problem } | { nada: true };

/** A deactivated till outranks a deactivated branch. */
export function problemOfFlags(terminalActive: boolean, branchActive: boolean): Problem | null {
  if (!terminalActive) return PROBLEMA_CAJA_DESACTIVADA;
  if (!branchActive) return PROBLEMA_SUCURSAL_DESACTIVADA;
  return null;
}

/** The selection only belongs to this till when it names the pairing's terminal and branch. */
export function selectionMatchesPairing(selection: TerminalSelection, pairing: TerminalPairing | null): boolean {
  return pairing !== null && selection.terminal.id === pairing.terminalId && selection.branch.id === pairing.branchId;
}

export function selectionFromLocalRows(branch: LocalBranchRow, terminal: LocalTerminalRow): TerminalSelection {
  return {
    branch: {
      id: branch.id,
      name: branch.name,
      rif: branch.rif ?? '',
      isActive: branch.is_active === 1,
      isWithholdingAgent: branch.is_withholding_agent === 1,
    },
    terminal: {
      id: terminal.id,
      branchId: terminal.branch_id,
      code: terminal.code,
      name: terminal.name,
      isActive: terminal.is_active === 1,
    },
  };
}

// A flag the back end leaves out reads as active, the way the terminal record does.
const BranchAnswerSchema = z.looseObject({
  id: z.string(),
  name: z.string().catch(''),
  rif: z.string().nullish().catch(null),
  isActive: z.boolean().catch(true),
  isWithholdingAgent: z.unknown(),
});
const TerminalAnswerSchema = z.looseObject({ id: z.string(), isActive: z.boolean().catch(true) });

type BranchAnswer = z.infer<typeof BranchAnswerSchema>;

function parsed<T>(schema: z.ZodType<T>, data: unknown, what: string): T {
  const result = schema.safeParse(data);
  if (!result.success) throw new Error(`El servidor respondió ${what} con un formato inesperado.`);
  return result.data;
}

export async function fetchBranch(id: string): Promise<BranchAnswer> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.branches.byId(id));
  return parsed(BranchAnswerSchema, data, 'los datos de la sucursal');
}

export async function fetchTerminalById(id: string): Promise<z.infer<typeof TerminalAnswerSchema>> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.terminals.byId(id));
  return parsed(TerminalAnswerSchema, data, 'los datos de la caja');
}

async function localRows(branchId: string, terminalId: string) {
  const [branch, terminal] = await Promise.all([findLocalBranch(branchId), findLocalTerminal(terminalId)]);
  return branch && terminal ? { branch, terminal } : null;
}

/**
 * The selection of the paired till: from the local rows when both are stored (no
 * request at all), else from the back end. Without a pairing there is nothing to
 * resolve and nothing wrong.
 */
export async function resolveTerminalSelection(pairing: TerminalPairing | null): Promise<Resolution> {
  if (!pairing) return { nada: true };
  let stored: Awaited<ReturnType<typeof localRows>>;
  try {
    stored = await localRows(pairing.branchId, pairing.terminalId);
  } catch (error) {
    console.error('[caja]', 'no se pudieron leer la sucursal y la caja guardadas:', describe(error));
    return { problema: PROBLEMA_CAJA_SIN_RESOLVER };
  }
  if (stored) {
    const selection = selectionFromLocalRows(stored.branch, stored.terminal);
    const problema = problemOfFlags(selection.terminal.isActive, selection.branch.isActive);
    return problema ? { problema } : { selection };
  }
  try {
    const [terminal, branch] = await Promise.all([fetchMyTerminal(), fetchBranch(pairing.branchId)]);
    const problema = problemOfFlags(terminal.isActive, branch.isActive);
    if (problema) return { problema };
    return {
      selection: {
        branch: {
          id: branch.id,
          name: branch.name,
          rif: branch.rif ?? '',
          isActive: branch.isActive,
          isWithholdingAgent: Boolean(branch.isWithholdingAgent),
        },
        terminal: {
          id: terminal.id,
          branchId: terminal.branchId,
          code: terminal.code,
          name: terminal.name ?? null,
          isActive: terminal.isActive,
        },
      },
    };
  } catch (error) {
    console.error('[caja]', 'no se pudo pedir la caja al servidor:', describe(error));
    const problema = problemFromError(error);
    return { problema: problema.pasajero ? { ...problema, queHacer: PREFIJO_SIN_DATOS_GUARDADOS + problema.queHacer } : problema };
  }
}

/**
 * Checks a stored selection again: the local rows' flags when both are stored, else
 * the back end's. Without network the selection stands (that is why it is stored);
 * only a till the back end reports as deactivated loses it.
 */
export async function validateTerminalSelection(selection: TerminalSelection): Promise<Problem | null> {
  try {
    const stored = await localRows(selection.branch.id, selection.terminal.id);
    if (stored) return problemOfFlags(stored.terminal.is_active === 1, stored.branch.is_active === 1);
  } catch (error) {
    console.warn('[caja]', 'no se pudieron leer la sucursal y la caja guardadas; se pregunta al servidor:', describe(error));
  }
  try {
    const [branch, terminal] = await Promise.all([fetchBranch(selection.branch.id), fetchTerminalById(selection.terminal.id)]);
    return problemOfFlags(terminal.isActive, branch.isActive);
  } catch (error) {
    const problema = problemFromError(error);
    if (problema.tipo === 'caja-desactivada') return problema;
    console.warn('[caja]', 'no se pudo revisar la caja con el servidor; sigue la guardada:', describe(error));
    return null;
  }
}

/**
 * The selection with the branch's name, tax id and flags as the local copy has them
 * now; null when that copy is missing or says nothing new.
 */
export async function branchRefreshedFromLocal(selection: TerminalSelection): Promise<TerminalSelection | null> {
  const row = await findLocalBranch(selection.branch.id);
  if (!row) return null;
  const fresh = {
    name: row.name,
    rif: row.rif ?? '',
    isActive: row.is_active === 1,
    isWithholdingAgent: row.is_withholding_agent === 1,
  };
  const b = selection.branch;
  if (b.name === fresh.name && b.rif === fresh.rif && b.isActive === fresh.isActive && b.isWithholdingAgent === fresh.isWithholdingAgent) {
    return null;
  }
  return { ...selection, branch: { ...b, ...fresh } };
}

export interface CondicionDeLaSucursal {
  id: string;
  isWithholdingAgent: boolean;
}

/** The till's branch and whether it withholds, as the back end says now; null without a branch. */
export async function fetchCondicionDeLaSucursal(): Promise<CondicionDeLaSucursal | null> {
  const { sucursal } = await fetchMyTerminal();
  return sucursal ? { id: sucursal.id, isWithholdingAgent: Boolean(sucursal.isWithholdingAgent) } : null;
}

const describe = (error: unknown): string => (error instanceof Error ? error.message : String(error));
