// The system's side of the pre-Z check: what it believes this fiscal machine sold since
// its last Z, computed from the till's own documents. Pure; the back end answers the
// same shape (`PreZData`), and `pre-z-source.ts` reads either.
import { z } from 'zod';
import { multiplyToCents, roundCents } from '../model/money';
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { igtfRateOfDocument } from '../payments/igtf-coverage';

const amount = z.preprocess((v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v), z.number().finite());
const money = amount.catch(0).default(0);
const whole = z.preprocess((v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v), z.number().finite()).nullish().catch(null)
  .transform((v) => v ?? null);
const byRate = z.record(z.string(), money).catch({}).default({});

export const lastZSchema = z.object({
  closedAt: z.string().nullish().transform((v) => v ?? null),
  lastInvoiceNumber: z.union([z.string(), z.number()]).nullish().transform((v) => (v === null || v === undefined ? null : String(v))),
  zNumber: whole,
});

/** The pre-Z as the back end answers it; the local computation fills the same shape with `offline` true. */
export const preZSchema = z.object({
  lastZ: lastZSchema.nullish().transform((v) => v ?? null),
  machineSerial: z.string().nullish().transform((v) => v ?? null),
  offline: z.boolean().default(false),
  period: z.object({
    invoiceCount: money,
    firstInvoice: whole,
    lastInvoice: whole,
    invoiceGaps: money,
    invoiceDuplicates: money,
    creditNoteCount: money,
    creditNotesPending: money,
    debitNoteCount: money,
    ticketsWithoutMachineBs: money,
  }),
  system: z.object({
    salesGrossBs: money,
    salesNetBs: money,
    exemptBs: money,
    taxableBaseBs: money,
    vatBs: money,
    devolutionBs: money,
    debitBs: money,
    igtfBs: money,
    igtfExacto: z.boolean().default(false),
    notesNet: z.object({ exemptBs: money, taxableBaseBs: money, vatBs: money }).default({ exemptBs: 0, taxableBaseBs: 0, vatBs: 0 }),
    /** Absent when the back end could not split its notes by kind. */
    notesBase: z.object({ creditExemptBs: money, creditTaxableBaseBs: money, debitExemptBs: money, debitTaxableBaseBs: money })
      .nullish().transform((v) => v ?? null),
    basePorAlicuota: z.object({ ventas: byRate, debito: byRate, credito: byRate, completo: z.boolean().default(false) })
      .default({ ventas: {}, debito: {}, credito: {}, completo: false }),
  }),
  byMedium: z.array(z.object({ medium: amount, methods: z.array(z.string()).default([]), amountBs: money })).default([]),
  bySession: z.array(z.object({
    sessionId: z.string(),
    cashierName: z.string().nullish().transform((v) => v ?? null),
    status: z.string().default(''),
    invoiceCount: money,
    totalBs: money,
  })).default([]),
});

export type PreZData = z.infer<typeof preZSchema>;
export type PreZLastZ = z.infer<typeof lastZSchema>;
export type RatesBs = Record<string, number>;

/** A document of the period as the till keeps it (bolivars; null when the document lacks the figure). */
export interface PreZDocument {
  createdAt: string;
  exchangeRateUsdBs: number;
  fiscalDocumentNumber: number | null;
  igtfAmountUsd: number;
  igtfBaseBs: number | null;
  igtfRate: number | null;
  subtotalExemptBs: number | null;
  subtotalTaxableBs: number | null;
  taxableBaseByRateBs: unknown;
  totalBs: number;
  type: 'sale' | 'return' | 'debit';
  vatAmountBs: number | null;
}

const sum = (xs: readonly number[]): number => roundCents(xs.reduce((s, x) => s + x, 0));
const absSum = (xs: readonly number[]): number => sum(xs.map(Math.abs));
const hasMachineAmounts = (d: PreZDocument): boolean =>
  d.subtotalExemptBs !== null || d.subtotalTaxableBs !== null || d.vatAmountBs !== null;

/** After the last Z; a document whose time does not read counts (it may be of this period). */
function afterLastZ(docs: readonly PreZDocument[], closedAt: string | null | undefined): PreZDocument[] {
  const since = parseSqliteUtc(closedAt)?.getTime();
  if (since === undefined) return [...docs];
  return docs.filter((d) => {
    const at = parseSqliteUtc(d.createdAt)?.getTime();
    return at === undefined || at > since;
  });
}

/** A document's bases by rate, keyed by the rate as a plain number ("0.16"); null when it gives none. */
function basesOf(d: PreZDocument): RatesBs | null {
  const raw = d.taxableBaseByRateBs;
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return null;
  const out: RatesBs = {};
  for (const [rate, base] of Object.entries(raw as Record<string, unknown>)) {
    const r = Number(rate);
    const b = Number(base);
    if (rate.trim() === '' || !Number.isFinite(r) || typeof base === 'boolean' || base === null || !Number.isFinite(b)) continue;
    out[String(r)] = (out[String(r)] ?? 0) + Math.abs(b);
  }
  return Object.keys(out).length > 0 ? out : null;
}

/** The group's bases by rate, and whether every document with a taxable base gave them. */
function basesOfGroup(docs: readonly PreZDocument[]): { bases: RatesBs; complete: boolean } {
  const bases: RatesBs = {};
  let complete = true;
  for (const d of docs) {
    const own = basesOf(d);
    if (!own) {
      if (Math.abs(d.subtotalTaxableBs ?? 0) > 0.005) complete = false;
      continue;
    }
    for (const [rate, base] of Object.entries(own)) bases[rate] = (bases[rate] ?? 0) + base;
  }
  return { bases: Object.fromEntries(Object.entries(bases).map(([r, b]) => [r, roundCents(b)])), complete };
}

const igtfOfDocument = (d: PreZDocument): number =>
  hasMachineAmounts(d)
    ? d.totalBs - ((d.subtotalExemptBs ?? 0) + (d.subtotalTaxableBs ?? 0) + (d.vatAmountBs ?? 0))
    : d.igtfAmountUsd * d.exchangeRateUsdBs;
const hasIgtfBase = (d: PreZDocument): boolean => Math.abs(d.igtfBaseBs ?? 0) > 0.005;
const lacksIgtfBase = (d: PreZDocument): boolean => Math.abs(igtfOfDocument(d)) > 0.005 && d.igtfBaseBs === null;

/** The one IGTF rate of a group's documents with a base: 0 when none has one, undefined when they differ. */
function igtfRateOfGroup(docs: readonly PreZDocument[]): number | undefined {
  const rates = new Set(docs.filter(hasIgtfBase).map((d) => igtfRateOfDocument(d.igtfRate, d.igtfBaseBs, igtfOfDocument(d))));
  if (rates.size === 0) return 0;
  return rates.size === 1 ? [...rates][0] : undefined;
}

function igtfOfPeriod(sales: PreZDocument[], debits: PreZDocument[], credits: PreZDocument[]): { igtfBs: number; igtfExacto: boolean } {
  const all = [...sales, ...debits, ...credits];
  const rates = [igtfRateOfGroup(sales), igtfRateOfGroup(debits), igtfRateOfGroup(credits)];
  if (!all.some(lacksIgtfBase) && rates.every((r) => r !== undefined)) {
    const [salesRate, debitRate, creditRate] = rates as number[];
    const baseSum = (docs: PreZDocument[], abs: boolean) =>
      sum(docs.filter(hasIgtfBase).map((d) => (abs ? Math.abs(d.igtfBaseBs ?? 0) : d.igtfBaseBs ?? 0)));
    const igtfBs = roundCents(
      multiplyToCents(baseSum(sales, false), salesRate) + multiplyToCents(baseSum(debits, true), debitRate)
        - multiplyToCents(baseSum(credits, true), creditRate),
    );
    return { igtfBs, igtfExacto: true };
  }
  const igtfBs = roundCents(
    sales.reduce((s, d) => s + igtfOfDocument(d), 0) + debits.reduce((s, d) => s + Math.abs(igtfOfDocument(d)), 0)
      - credits.reduce((s, d) => s + Math.abs(igtfOfDocument(d)), 0),
  );
  return { igtfBs, igtfExacto: false };
}

function invoicesOf(sales: readonly PreZDocument[]) {
  const numbers = sales
    .map((d) => d.fiscalDocumentNumber)
    .filter((n): n is number => n !== null && Number.isFinite(n))
    .sort((a, b) => a - b);
  const distinct = new Set(numbers).size;
  const firstInvoice = numbers[0] ?? null;
  const lastInvoice = numbers.at(-1) ?? null;
  return {
    invoiceCount: numbers.length,
    firstInvoice,
    lastInvoice,
    invoiceGaps: firstInvoice === null || lastInvoice === null ? 0 : lastInvoice - firstInvoice + 1 - distinct,
    invoiceDuplicates: numbers.length - distinct,
  };
}

/** The pre-Z of a machine from the documents the till holds (`offline` true): only those after `lastZ`. */
export function preZFromDocuments(documents: readonly PreZDocument[], lastZ: PreZLastZ | null, machineSerial: string | null): PreZData {
  const docs = afterLastZ(documents, lastZ?.closedAt);
  const sales = docs.filter((d) => d.type === 'sale');
  const returns = docs.filter((d) => d.type === 'return');
  const credits = returns.filter(hasMachineAmounts);
  const debits = docs.filter((d) => d.type === 'debit');

  const salesGrossBs = sum(sales.map((d) => d.totalBs));
  const devolutionBs = absSum(credits.map((d) => d.totalBs));
  const debitBs = absSum(debits.map((d) => d.totalBs));
  const field = (docs2: PreZDocument[], pick: (d: PreZDocument) => number | null) => absSum(docs2.map((d) => pick(d) ?? 0));
  const exempt = (d: PreZDocument) => d.subtotalExemptBs;
  const taxable = (d: PreZDocument) => d.subtotalTaxableBs;
  const vat = (d: PreZDocument) => d.vatAmountBs;
  const ventas = basesOfGroup(sales);
  const debito = basesOfGroup(debits);
  const credito = basesOfGroup(credits);

  return {
    lastZ,
    machineSerial,
    offline: true,
    period: {
      ...invoicesOf(sales),
      creditNoteCount: credits.length,
      creditNotesPending: returns.length - credits.length,
      debitNoteCount: debits.length,
      ticketsWithoutMachineBs: sales.filter((d) => d.subtotalTaxableBs === null && d.subtotalExemptBs === null).length,
    },
    system: {
      salesGrossBs,
      salesNetBs: roundCents(salesGrossBs + debitBs - devolutionBs),
      exemptBs: sum(sales.map((d) => d.subtotalExemptBs ?? 0)),
      taxableBaseBs: sum(sales.map((d) => d.subtotalTaxableBs ?? 0)),
      vatBs: sum(sales.map((d) => d.vatAmountBs ?? 0)),
      devolutionBs,
      debitBs,
      ...igtfOfPeriod(sales, debits, credits),
      notesNet: {
        exemptBs: roundCents(field(debits, exempt) - field(credits, exempt)),
        taxableBaseBs: roundCents(field(debits, taxable) - field(credits, taxable)),
        vatBs: roundCents(field(debits, vat) - field(credits, vat)),
      },
      notesBase: {
        creditExemptBs: field(credits, exempt),
        creditTaxableBaseBs: field(credits, taxable),
        debitExemptBs: field(debits, exempt),
        debitTaxableBaseBs: field(debits, taxable),
      },
      basePorAlicuota: {
        ventas: ventas.bases,
        debito: debito.bases,
        credito: credito.bases,
        completo: ventas.complete && debito.complete && credito.complete,
      },
    },
    byMedium: [],
    bySession: [],
  };
}
