// Offline copies of the chain's branches and tills: what the till knows of where it
// stands when the back end cannot be reached. Filled by the reference-data pulls.
import { execute, select } from './db';
import { flag, replaceRowsById, textOrNull } from './replace-rows';

export interface LocalBranchRow {
  id: string;
  name: string;
  rif: string | null;
  is_active: number;
  cached_at: string;
  address: string | null;
  phone: string | null;
  email: string | null;
  logo_base64: string | null;
  stamp_base64: string | null;
  is_withholding_agent: number;
  legal_name: string | null;
  city_state: string | null;
}

export interface IncomingBranch {
  id: string;
  name: string;
  rif?: string | null;
  address?: string | null;
  phone?: string | null;
  email?: string | null;
  legalName?: string | null;
  cityState?: string | null;
  logoBase64?: string | null;
  stampBase64?: string | null;
  isActive?: boolean | null;
  isWithholdingAgent?: boolean | null;
}

/** The till's own branch as the terminal endpoint describes it: no images. */
export type TillBranch = Omit<IncomingBranch, 'logoBase64' | 'stampBase64'>;

export interface LocalTerminalRow {
  id: string;
  branch_id: string;
  code: string;
  name: string | null;
  is_active: number;
  cached_at: string;
}

export interface IncomingTerminal {
  id: string;
  branchId: string;
  code: string;
  name?: string | null;
  isActive?: boolean | null;
}

const BRANCH_COLUMNS = [
  'id', 'name', 'rif', 'address', 'phone', 'email', 'legal_name', 'city_state',
  'logo_base64', 'stamp_base64', 'is_active', 'is_withholding_agent',
] as const;

function branchValues(b: IncomingBranch) {
  return [
    b.id, b.name, textOrNull(b.rif), textOrNull(b.address), textOrNull(b.phone), textOrNull(b.email),
    textOrNull(b.legalName), textOrNull(b.cityState), textOrNull(b.logoBase64), textOrNull(b.stampBase64),
    flag(b.isActive, 1), flag(b.isWithholdingAgent, 0),
  ];
}

/** Active branches by name. */
export function listLocalBranches(): Promise<LocalBranchRow[]> {
  return select<LocalBranchRow>('SELECT * FROM local_branches WHERE is_active = 1 ORDER BY name');
}

export async function findLocalBranch(id: string): Promise<LocalBranchRow | null> {
  const [row] = await select<LocalBranchRow>('SELECT * FROM local_branches WHERE id = ?', [id]);
  return row ?? null;
}

/** Makes the local branches exactly `branches`, never passing through an empty table. */
export async function upsertLocalBranches(branches: readonly IncomingBranch[]): Promise<void> {
  await replaceRowsById({
    table: 'local_branches',
    columns: BRANCH_COLUMNS,
    stampColumn: 'cached_at',
    rows: branches.map(branchValues),
  });
}

/**
 * Inserts or replaces the till's branch from the terminal endpoint. That answer
 * carries no images: logo and stamp stay empty until the next full branch pull.
 */
export async function guardarSucursalDeLaCaja(branch: TillBranch): Promise<void> {
  await execute(
    `INSERT OR REPLACE INTO local_branches (${BRANCH_COLUMNS.join(', ')}, cached_at)
     VALUES (${BRANCH_COLUMNS.map(() => '?').join(', ')}, datetime('now'))`,
    branchValues({ ...branch, logoBase64: null, stampBase64: null }),
  );
}

export async function guardarCondicionDeLaSucursal(branchId: string, isWithholdingAgent: boolean): Promise<void> {
  await execute('UPDATE local_branches SET is_withholding_agent = ? WHERE id = ?', [
    isWithholdingAgent ? 1 : 0,
    branchId,
  ]);
}

/** Active tills by code, of one branch when given. */
export function listLocalTerminals(branchId?: string): Promise<LocalTerminalRow[]> {
  return branchId === undefined
    ? select<LocalTerminalRow>('SELECT * FROM local_terminals WHERE is_active = 1 ORDER BY code')
    : select<LocalTerminalRow>('SELECT * FROM local_terminals WHERE is_active = 1 AND branch_id = ? ORDER BY code', [
        branchId,
      ]);
}

export async function findLocalTerminal(id: string): Promise<LocalTerminalRow | null> {
  const [row] = await select<LocalTerminalRow>('SELECT * FROM local_terminals WHERE id = ?', [id]);
  return row ?? null;
}

/** Makes the local tills exactly `terminals`, never passing through an empty table. */
export async function upsertLocalTerminals(terminals: readonly IncomingTerminal[]): Promise<void> {
  await replaceRowsById({
    table: 'local_terminals',
    columns: ['id', 'branch_id', 'code', 'name', 'is_active'],
    stampColumn: 'cached_at',
    rows: terminals.map((t) => [t.id, t.branchId, t.code, textOrNull(t.name), flag(t.isActive, 1)]),
  });
}
