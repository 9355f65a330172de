// The pre-Z rows: each concept of the printer's X report against the system's figure,
// within what the printer's rounding can explain, or exactly when the system can
// reproduce the printer's arithmetic. Pure: no printer, no back end here.
import { multiplyToCents, roundCents } from '../model/money';
import type { PreZData, RatesBs } from './pre-z';
import type { FiscalReport } from './reports';

export interface ReconciliationRow {
  concept: string;
  systemBs: number;
  machineBs: number;
  /** System − machine, rounded to cents. */
  diffBs: number;
  ok: boolean;
  roundingBoundBs: number;
  /** Ok only thanks to the bound: not exact and at least half a cent apart. */
  rounding: boolean;
}

/** The documents the printer rounded: invoices, credit notes and debit notes of the period. */
export const documentCount = (data: PreZData): number =>
  data.period.invoiceCount + data.period.creditNoteCount + data.period.debitNoteCount;

/**
 * Half a cent per document, upward to whole cents: ceil(n / 2) cents. Counted in whole
 * cents because n × 0.005 × 100 in binary floats is 7.000000000000001 for 14 documents.
 */
export function roundingBound(documents: number): number {
  const n = Number.isFinite(documents) ? Math.max(0, Math.floor(documents)) : 0;
  return Math.ceil(n / 2) / 100;
}

const VAT_RATES = [0.08, 0.16] as const;
const cents = (x: number): number => Math.round(x * 100);

/** A VAT rate key as a fraction: "0.16" and "16" both read 0.16. */
function rateOf(key: string): number {
  const r = Number(key);
  return r > 1 ? r / 100 : r;
}

/** Σ over rates above 0 of the base times the rate, each product rounded to cents. */
function vatOfBases(bases: RatesBs): number {
  return roundCents(Object.entries(bases).reduce((s, [key, base]) => (rateOf(key) > 0 ? s + multiplyToCents(base, rateOf(key)) : s), 0));
}

/** Notes that moved VAT or devolutions while the answer gives no bases of notes by kind. */
function notesWithoutBases(data: PreZData): boolean {
  const s = data.system;
  return s.notesBase === null && (Math.abs(s.notesNet.vatBs) > 0.005 || s.devolutionBs > 0.005 || s.debitBs > 0.005);
}

/** The single VAT rate whose product with the taxable base lies within the bound of the VAT (8 % on a tie). */
function singleVatRate(data: PreZData, bound: number): number | null {
  const s = data.system;
  const distance = (rate: number) => Math.abs(cents(s.taxableBaseBs * rate) - cents(s.vatBs));
  const best = VAT_RATES.reduce((a, b) => (distance(b) < distance(a) ? b : a));
  return distance(best) <= cents(bound) ? best : null;
}

/** The VAT as the printer computes it, or null when the period does not allow it. */
export function exactVat(data: PreZData, bound: number): number | null {
  const s = data.system;
  const groups = s.basePorAlicuota;
  if (groups.completo) return roundCents(vatOfBases(groups.ventas) + vatOfBases(groups.debito) - vatOfBases(groups.credito));
  const rate = singleVatRate(data, bound);
  if (rate === null || notesWithoutBases(data)) return null;
  const nb = s.notesBase;
  return roundCents(
    multiplyToCents(s.taxableBaseBs, rate) + multiplyToCents(nb?.debitTaxableBaseBs ?? 0, rate) - multiplyToCents(nb?.creditTaxableBaseBs ?? 0, rate),
  );
}

/** The credit notes' total as the printer computes it, or null when the period does not allow it. */
export function exactDevolution(data: PreZData, bound: number): number | null {
  const nb = data.system.notesBase;
  if (!nb) return null;
  if (nb.creditTaxableBaseBs <= 0 && nb.creditExemptBs <= 0) return 0;
  const groups = data.system.basePorAlicuota;
  if (groups.completo) return roundCents(nb.creditTaxableBaseBs + vatOfBases(groups.credito) + nb.creditExemptBs);
  const rate = singleVatRate(data, bound);
  if (rate === null) return null;
  return roundCents(nb.creditTaxableBaseBs + multiplyToCents(nb.creditTaxableBaseBs, rate) + nb.creditExemptBs);
}

/** The rows of the panel "Cuadre con el sistema", in its order. */
export function reconciliationRows(data: PreZData, report: FiscalReport): ReconciliationRow[] {
  const s = data.system;
  const bound = roundingBound(documentCount(data));
  const vat = exactVat(data, bound);
  const devolution = exactDevolution(data, bound);
  const vc = vat === null ? 0 : vat - (s.vatBs + s.notesNet.vatBs);
  const row = (concept: string, system: number, machine: number, exact: boolean): ReconciliationRow => {
    const systemBs = roundCents(system);
    const machineBs = roundCents(machine);
    const diffBs = roundCents(systemBs - machineBs);
    const ok = exact ? cents(diffBs) === 0 : Math.abs(cents(diffBs)) <= cents(bound);
    return { concept, systemBs, machineBs, diffBs, ok, roundingBoundBs: bound, rounding: ok && !exact && Math.abs(diffBs) >= 0.005 };
  };
  return [
    row('Ventas netas', s.salesNetBs + vc, report.totalSalesNet, vat !== null),
    row('Base imponible', s.taxableBaseBs + s.notesNet.taxableBaseBs, report.totalSalesNet - report.exemptNet - report.totalTax, true),
    row('Base imponible + IVA', s.taxableBaseBs + s.vatBs + s.notesNet.taxableBaseBs + s.notesNet.vatBs + vc,
      report.totalSalesNet - report.exemptNet, vat !== null),
    row('IVA', vat ?? s.vatBs + s.notesNet.vatBs, report.totalTax, vat !== null),
    row('Exento', s.exemptBs + s.notesNet.exemptBs, report.exemptNet, true),
    row('Devoluciones (NC)', devolution ?? s.devolutionBs, report.totalDevolution, devolution !== null),
    row('IGTF', s.igtfBs, report.igtfValueNet, s.igtfExacto),
  ];
}
