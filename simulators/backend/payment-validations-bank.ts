// The simulated bank behind the payment-validation routes: the payments received
// into the branch's accounts, the transfers sent out of them, the outcomes a test
// scripts (the bank silent, misconfigured, unsure), the counters a test asserts on
// and the closes of the day. One bank per simulator state, so a reset starts clean.
import { Failure, type Reply } from './http';
import type { SimState } from './state';

export type BankService = 'pago_movil' | 'transferencia';

/** A payment the bank holds: what a cashier's validation must match. */
export interface BankPayment {
  /** The bank's whole reference (the cashier may type only its last 8 to 12 digits). */
  referencia: string;
  /** The payer's bank code ("0134"). */
  banco: string;
  montoBs: number;
  tipo: BankService;
  /** Mobile payments: the payer's phone, 11 digits. */
  telefono?: string;
  /** Transfers: the payer's document, "V12345678". */
  documento?: string;
  /** The branch's account bank that received it; absent: the first of the branch's accounts. */
  receptor?: string;
  /** YYYY-MM-DD, local; absent: today. */
  fecha?: string;
}

export interface SeedBank {
  /** The bank codes of the branch's accounts; the first is where change leaves from. */
  cuentas: string[];
  pagos: BankPayment[];
}

/**
 * What the bank does on its next call instead of answering normally: "sin_respuesta"
 * (silence), "configuracion" (the service refuses the branch's credentials),
 * "no_se_sabe" (a transfer left without confirmation; `salio` false: it did not leave),
 * "rechazado" (the bank refuses the transfer). Where an outcome does not apply (a
 * validation unsure or refused; any outcome on a lookup, a report or a close) the bank
 * is silent.
 */
export type BankOutcome = 'sin_respuesta' | 'configuracion' | 'no_se_sabe' | 'rechazado';
const OUTCOMES: readonly BankOutcome[] = ['sin_respuesta', 'configuracion', 'no_se_sabe', 'rechazado'];

interface ScriptedOutcome {
  outcome: BankOutcome;
  salio: boolean;
}

export interface SentTransfer {
  referenciaDelBanco: string;
  banco: string;
  telefono: string;
  montoBs: number;
}

export interface Bank {
  cuentas: string[];
  pagos: (BankPayment & { receptor: string; fecha: string })[];
  /** Payment queries asked of the bank (validations and lookups of unconfirmed changes). */
  consultas: number;
  /** Transfers that left the branch's account. */
  enviadas: SentTransfer[];
  /** Transfers that left without the bank confirming them, by validation id. */
  sinConfirmar: Map<string, SentTransfer | null>;
  guion: ScriptedOutcome[];
  /** "branchId|bank code|YYYY-MM-DD" of the closes already made. */
  cierres: Set<string>;
  nextReference: number;
}

const DEFAULT_ACCOUNTS = ['0134', '0102'];
const banks = new WeakMap<SimState, Bank>();

/** The bank of this state, made from the seed on first use. */
export function bankOf(state: SimState): Bank {
  let bank = banks.get(state);
  if (!bank) {
    const seed = state.seed.bank;
    const cuentas = seed?.cuentas.length ? [...seed.cuentas] : DEFAULT_ACCOUNTS;
    bank = {
      cuentas,
      pagos: (seed?.pagos ?? []).map((p) => completePayment(p, cuentas)),
      consultas: 0,
      enviadas: [],
      sinConfirmar: new Map(),
      guion: [],
      cierres: new Set(),
      nextReference: 1,
    };
    banks.set(state, bank);
  }
  return bank;
}

function completePayment(p: BankPayment, cuentas: string[]): Bank['pagos'][number] {
  return { ...p, receptor: p.receptor ?? cuentas[0] ?? '0134', fecha: p.fecha ?? localDate(new Date()) };
}

/** The next scripted outcome, spent; none: the bank answers normally. */
export function takeOutcome(bank: Bank): ScriptedOutcome | undefined {
  return bank.guion.shift();
}

/** A fresh 12-digit reference for something the bank sends. */
export function newBankReference(bank: Bank): string {
  const n = bank.nextReference++;
  return `9${String(Date.now() % 1_000_000).padStart(6, '0')}${String(n).padStart(5, '0')}`;
}

/** The machine's local date as YYYY-MM-DD. */
export function localDate(at: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

/**
 * Control of the bank under /__control/bank: GET reads the counters, the payments and
 * what is scripted; POST {next, salio?} scripts the next outcomes (one or a list);
 * POST /pagos adds a payment received.
 */
export function handleBankControl(state: SimState, route: string, body: Record<string, unknown>): Reply {
  const bank = bankOf(state);
  switch (route) {
    case 'GET /bank':
      return {
        status: 200,
        body: { consultas: bank.consultas, transferencias: bank.enviadas.length, enviadas: bank.enviadas, pagos: bank.pagos, guion: bank.guion },
      };
    case 'POST /bank': {
      const next = Array.isArray(body.next) ? body.next : [body.next];
      if (!next.every((o): o is BankOutcome => OUTCOMES.includes(o as BankOutcome))) {
        throw new Failure(400, `next must be one of ${OUTCOMES.join(', ')} (or a list of them)`);
      }
      if (body.salio !== undefined && typeof body.salio !== 'boolean') throw new Failure(400, 'salio must be a boolean');
      bank.guion.push(...next.map((outcome) => ({ outcome, salio: body.salio !== false })));
      return { status: 200, body: { guion: bank.guion } };
    }
    case 'POST /bank/pagos': {
      const pago = checkPayment(body);
      const kept = completePayment(pago, bank.cuentas);
      bank.pagos.push(kept);
      return { status: 201, body: kept };
    }
    default:
      throw new Failure(404, `no control route ${route}`);
  }
}

function checkPayment(body: Record<string, unknown>): BankPayment {
  const { referencia, banco, montoBs, tipo, telefono, documento, receptor, fecha } = body;
  if (typeof referencia !== 'string' || !/^\d{8,20}$/.test(referencia)) throw new Failure(400, 'referencia must be 8 to 20 digits');
  if (typeof banco !== 'string' || !/^\d{4}$/.test(banco)) throw new Failure(400, 'banco must be a 4-digit bank code');
  if (typeof montoBs !== 'number' || !(montoBs > 0)) throw new Failure(400, 'montoBs must be a number above 0');
  const service = tipo ?? 'pago_movil';
  if (service !== 'pago_movil' && service !== 'transferencia') throw new Failure(400, 'tipo must be pago_movil or transferencia');
  if (service === 'pago_movil' && (typeof telefono !== 'string' || !/^04\d{9}$/.test(telefono))) throw new Failure(400, 'telefono must be 11 digits, 04…');
  if (service === 'transferencia' && typeof documento !== 'string') throw new Failure(400, 'documento is needed for a transfer');
  if (receptor !== undefined && (typeof receptor !== 'string' || !/^\d{4}$/.test(receptor))) throw new Failure(400, 'receptor must be a 4-digit bank code');
  if (fecha !== undefined && (typeof fecha !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(fecha))) throw new Failure(400, 'fecha must be YYYY-MM-DD');
  return {
    referencia, banco, montoBs, tipo: service,
    ...(typeof telefono === 'string' ? { telefono } : {}),
    ...(typeof documento === 'string' ? { documento } : {}),
    ...(receptor ? { receptor } : {}),
    ...(fecha ? { fecha } : {}),
  };
}

/** The demo bank: mobile payments into the branch's Banesco account, transfers into its Banco de Venezuela one. */
export function demoBank(now: Date): SeedBank {
  const fecha = localDate(now);
  return {
    cuentas: ['0134', '0102'],
    pagos: [
      { referencia: '004512345678', banco: '0102', montoBs: 250, tipo: 'pago_movil', telefono: '04141234567', receptor: '0134', fecha },
      { referencia: '001198765432', banco: '0105', montoBs: 1250.5, tipo: 'pago_movil', telefono: '04245550123', receptor: '0134', fecha },
      { referencia: '007700112233', banco: '0134', montoBs: 100, tipo: 'pago_movil', telefono: '04125550456', receptor: '0134', fecha },
      { referencia: '000034567890', banco: '0108', montoBs: 3400, tipo: 'transferencia', documento: 'V12345678', receptor: '0102', fecha },
      { referencia: '000056781234', banco: '0191', montoBs: 980.75, tipo: 'transferencia', documento: 'J305678910', receptor: '0102', fecha },
    ],
  };
}
