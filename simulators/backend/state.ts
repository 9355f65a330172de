// The simulator's whole memory: the seed it was given (branches, terminals,
// pairing codes, users, catalogue) and what the till made of it (keys, tokens,
// records, idempotency answers, the request log). Explicit and resettable.
import { createHash, randomBytes } from 'node:crypto';
import bcrypt from 'bcryptjs';
import type { SeedCatalogue } from './demo-catalogue';
import type { Reply } from './http';
import type { SeedReference } from './reference';
import type { SeedBank } from './payment-validations-bank';
import type { TraySlot } from './branch-tray';

export interface SeedBranch {
  id: string;
  code: string;
  name: string;
  rif: string;
  address: string;
  isWithholdingAgent: boolean;
  isActive: boolean;
}

export interface SeedTerminal {
  id: string;
  code: string;
  name: string;
  branchId: string;
  isActive: boolean;
  /** The till's document series: an integer of 1 or more. */
  series: number;
  invoiceSeries: string;
  /** Fiscal payment medium (1 to 19) that closes an invoice's IGTF; null: none. */
  igtfFiscalMedium: number | null;
  /** A key already issued (a till paired before this run); none: not paired yet. */
  apiKey?: string;
  /** Devices and counters the till reads back (terminal-devices.ts); absent: nothing yet. */
  devices?: TerminalDevices;
}

export interface TerminalDevices {
  /** Last provisional sequence the server holds from this till. */
  lastProvisional?: number;
  ultimaFactura?: number;
  ultimaNotaDeCredito?: number;
  ultimaNotaDeDebito?: number;
  fiscalPrinterSerial?: string | null;
  /** ISO time an administrator opened fiscal-printer binding (open for 30 minutes). */
  fiscalPairingArmedAt?: string | null;
  fiscalIgtfEnabled?: boolean;
  /** What GET payment-providers/mi-caja answers: provider, services, change rules. */
  paymentServices?: Record<string, unknown>;
}

export interface SeedPairingCode {
  /** XXX-XXX-XXX, letters A-Z and digits 2-9. */
  code: string;
  terminalId: string;
  /** The key that redeeming issues; none: a fresh random one. */
  apiKey?: string;
}

export type RoleName = 'cajero' | 'supervisor' | 'administrador';

export interface SeedUser {
  id: string;
  username: string;
  email: string;
  fullName: string;
  /** Plain text in the seed only; the state keeps its bcrypt hash. */
  password: string;
  /** Supervisors: 4 to 6 digits, kept as a bcrypt hash. */
  pin?: string;
  role: RoleName;
  permissions: string[];
  authorizedBranchIds: string[];
  isActive: boolean;
}

export interface SeedProduct {
  id: string;
  sku: string;
  name: string;
  activeIngredient: string;
  presentation: string;
  maker: string;
  barcodes: string[];
  /** Dollars, up to 4 decimals. */
  priceUsd: number;
  /** "exento" (medicines), "general" (16 %) or "reducida" (8 %). */
  taxType: 'exento' | 'general' | 'reducida';
  requiresPrescription: boolean;
  isControlled: boolean;
  isActive: boolean;
}

export interface SeedLot {
  id: string;
  productId: string;
  branchId: string;
  lotNumber: string;
  /** YYYY-MM-DD */
  expiresOn: string;
  quantity: number;
}

export interface SeedRate {
  /** Default: built from the currency, source and date. */
  id?: string;
  /** Bolivars per unit of `currencyFrom`, 8 decimals at most. */
  rate: number;
  /** YYYY-MM-DD, the business day it governs. */
  effectiveDate: string;
  /** "REPOSICION": the replacement cost of dollars, never a rate to charge at. */
  source: 'BCV' | 'manual' | 'REPOSICION';
  /** Default "USD"; always quoted in bolivars. */
  currencyFrom?: 'USD' | 'EUR';
}

export interface SeedPaymentMethod {
  id: string;
  code: string;
  name: string;
  currency: 'VES' | 'USD' | 'EUR';
  appliesIgtf: boolean;
  isActive: boolean;
  /** Family ("punto_venta": a card terminal); absent: from the code. */
  kind?: string;
  /** Software that drives a card terminal ("sitef"); absent: typed by hand. */
  posDriver?: string;
}

export interface SeedCustomer {
  id: string;
  /** V, E, J, G or P. */
  documentType: string;
  /** Digits only; a RIF carries its check digit last. */
  documentNumber: string;
  fullName: string;
  phone?: string | null;
  email?: string | null;
  address?: string | null;
  /** "retail", "frecuente" or "corporativo". */
  customerType: string;
  isActive: boolean;
  creditLimitUsd?: number;
  creditDays?: number;
  /** Standing discount in percent. */
  defaultDiscountPercent?: number | null;
  /** What the receivable balance answers, in dollars, when the customer has no `debts`. */
  balanceUsd?: number;
  /** The documents the customer owes, paid oldest first. */
  debts?: SeedDebt[];
  /** The clinical record, as the tills pull it and the profile shows it. */
  allergies?: string | null;
  chronicConditions?: string | null;
  clinicalConditions?: { id: string; type: string; name: string }[];
  birthDate?: string | null;
}

/** One document a customer owes. */
export interface SeedDebt {
  id: string;
  /** The document that carries the debt (an invoice number when `invoiced`). */
  documentNumber: string;
  /** YYYY-MM-DD */
  issuedOn: string;
  amountUsd: number;
  /** Bolivars per dollar on the day it was incurred. */
  rate: number;
  invoiced?: boolean;
  controlNumber?: string;
  machineSerial?: string;
}

export interface SeedData {
  branches: SeedBranch[];
  terminals: SeedTerminal[];
  pairingCodes: SeedPairingCode[];
  users: SeedUser[];
  products: SeedProduct[];
  lots: SeedLot[];
  rates: SeedRate[];
  paymentMethods: SeedPaymentMethod[];
  /** Customers the back end already knows (kept as "customers" records). */
  customers?: SeedCustomer[];
  /** Goods set aside for customers (kept as "reservations" records: `branchId`, `productId`, `quantity`, `customerName`, `customerDoc`, `status`). */
  reservations?: Record<string, unknown>[];
  /** The pulled sets as the back end lists them (catalogue.ts); absent: made from `products` and `lots`. */
  catalogue?: SeedCatalogue;
  /** The small reference sets the till pulls whole (reference.ts); absent: empty lists. */
  reference?: SeedReference;
  /** The payments the simulated bank holds for validation (payment-validations-bank.ts); absent: none. */
  bank?: SeedBank;
  /** Life of an access token; refresh tokens live a week. Default 15 minutes. */
  accessTokenMs?: number;
}

export type SimTerminal = Omit<SeedTerminal, 'apiKey'>;

export interface SimUser extends Omit<SeedUser, 'password' | 'pin'> {
  passwordHash: string;
  pinHash?: string;
}

export interface TokenGrant {
  userId: string;
  expiresAt: number;
}

export interface RequestLogEntry {
  at: number;
  method: string;
  path: string;
  query: string;
  /** The terminal the key named when it was a known key; null when absent or unknown. */
  terminalId: string | null;
  hadTerminalKey: boolean;
  hadBearer: boolean;
  idempotencyKey: string | null;
  /** With passwords, PINs and tokens replaced by "[oculto]". */
  body: unknown;
}

export interface PosPaymentAnswer {
  /** Dollars paid beyond the debt, kept as the customer's credit. */
  excedenteUsd: number;
  /** Fiscal debit notes generated by the exchange difference. */
  fxNoteIds: string[];
}

export interface SimState {
  seed: SeedData;
  branches: Map<string, SeedBranch>;
  terminals: Map<string, SimTerminal>;
  /** sha-256 of an issued key -> terminal id: keys themselves are never kept. */
  keyHashes: Map<string, string>;
  pairingCodes: Map<string, SeedPairingCode>;
  users: Map<string, SimUser>;
  accessTokens: Map<string, TokenGrant>;
  refreshTokens: Map<string, TokenGrant>;
  accessTokenMs: number;
  /** Records created by the till, by kind ("errorLogs", "cashSessions", ...). */
  records: Map<string, Record<string, unknown>[]>;
  /** Last number given per series ("sales|t-1", "quotes|b-1", ...). */
  numbers: Map<string, number>;
  /** What debt-payment answers carry beyond the applied amounts; set through the control interface. */
  posPaymentAnswer: PosPaymentAnswer;
  /** The branch trays by sale id (branch-tray.ts), and the hours a sale waits there. */
  tray: Map<string, TraySlot>;
  trayHours: number;
  /** "terminalId|METHOD pattern|key" -> the first answer, replayed for the same key. */
  idempotent: Map<string, Promise<Reply>>;
  requestLog: RequestLogEntry[];
}

/** Hours a sale waits in a branch tray before it goes back to its till. */
export const DEFAULT_TRAY_HOURS = 12;
export const REFRESH_TOKEN_MS = 7 * 24 * 3600_000;
const DEFAULT_ACCESS_TOKEN_MS = 15 * 60_000;
const BCRYPT_COST = 10;

// Hashing is slow on purpose; a test that seeds the same users again reuses the hash.
const hashMemo = new Map<string, string>();
export function bcryptHash(secret: string): string {
  let hash = hashMemo.get(secret);
  if (!hash) {
    hash = bcrypt.hashSync(secret, BCRYPT_COST);
    hashMemo.set(secret, hash);
  }
  return hash;
}

export const sha256 = (text: string): string => createHash('sha256').update(text).digest('hex');
export const newSecret = (): string => randomBytes(32).toString('base64url');

export function createState(seed: SeedData): SimState {
  const state: SimState = {
    seed,
    branches: new Map(seed.branches.map((b) => [b.id, { ...b }])),
    terminals: new Map(),
    keyHashes: new Map(),
    pairingCodes: new Map(seed.pairingCodes.map((p) => [p.code, { ...p }])),
    users: new Map(),
    accessTokens: new Map(),
    refreshTokens: new Map(),
    accessTokenMs: seed.accessTokenMs ?? DEFAULT_ACCESS_TOKEN_MS,
    records: new Map(),
    numbers: new Map(),
    posPaymentAnswer: { excedenteUsd: 0, fxNoteIds: [] },
    tray: new Map(),
    trayHours: DEFAULT_TRAY_HOURS,
    idempotent: new Map(),
    requestLog: [],
  };
  for (const { apiKey, ...terminal } of seed.terminals) {
    state.terminals.set(terminal.id, terminal);
    if (apiKey) state.keyHashes.set(sha256(apiKey), terminal.id);
  }
  for (const customer of seed.customers ?? []) addRecord(state, 'customers', { ...customer, deletedAt: customer.isActive ? null : '2026-01-01T00:00:00.000Z' });
  for (const reservation of seed.reservations ?? []) addRecord(state, 'reservations', { status: 'active', ...reservation });
  for (const { password, pin, ...user } of seed.users) {
    state.users.set(user.id, { ...user, passwordHash: bcryptHash(password), pinHash: pin ? bcryptHash(pin) : undefined });
  }
  return state;
}

/** Issues a key for the terminal; every key issued before stops working. */
export function issueTerminalKey(state: SimState, terminalId: string, fixedKey?: string): string {
  for (const [hash, owner] of state.keyHashes) if (owner === terminalId) state.keyHashes.delete(hash);
  const key = fixedKey ?? newSecret();
  state.keyHashes.set(sha256(key), terminalId);
  return key;
}

export function terminalByKey(state: SimState, key: string): SimTerminal | undefined {
  const id = state.keyHashes.get(sha256(key));
  return id === undefined ? undefined : state.terminals.get(id);
}

export function addRecord(state: SimState, kind: string, record: Record<string, unknown>): void {
  const list = state.records.get(kind) ?? [];
  list.push(record);
  state.records.set(kind, list);
}

export function recordsOf(state: SimState, kind: string): Record<string, unknown>[] {
  return state.records.get(kind) ?? [];
}

const SECRET_FIELDS = new Set(['password', 'pin', 'refreshToken', 'token', 'apiKey', 'currentPassword', 'oldPassword']);

/** A copy fit for the request log: secret fields hidden at any depth. */
export function redactSecrets(value: unknown, depth = 0): unknown {
  if (depth > 8 || typeof value !== 'object' || value === null) return value;
  if (Array.isArray(value)) return value.map((item) => redactSecrets(item, depth + 1));
  return Object.fromEntries(
    Object.entries(value).map(([k, v]) => [k, SECRET_FIELDS.has(k) ? '[oculto]' : redactSecrets(v, depth + 1)]),
  );
}
