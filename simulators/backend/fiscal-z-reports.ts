// The Z reports a fiscal machine closed (one per machine serial and Z number, whatever
// key the retry carries) and the server's pre-Z: what it holds for that serial since
// its last Z, with the payment media and the shifts.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord } from './records';
import { recordsOf, type SimState } from './state';

type Rec = Record<string, unknown>;

const num = (x: unknown): number => {
  const n = typeof x === 'string' && x.trim() !== '' ? Number(x) : x;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
};
const has = (x: unknown): boolean => x !== null && x !== undefined && x !== '' && Number.isFinite(Number(x));
const cents = (x: number): number => Math.round(x * 100) / 100 + 0;
const sumOf = <T>(rows: T[], pick: (r: T) => number): number => cents(rows.reduce((s, r) => s + pick(r), 0));
const serialKey = (x: unknown): string => (typeof x === 'string' ? x.trim().toUpperCase() : '');
const obj = (x: unknown): Rec => (typeof x === 'object' && x !== null && !Array.isArray(x) ? (x as Rec) : {});

/** The machine's media of the till's payment methods, as the printer is programmed at the counter. */
const MEDIUM_OF_METHOD: Record<string, number> = {
  EFECTIVO_BS: 1, EFECTIVO_USD: 2, EFECTIVO_EUR: 3, PAGO_MOVIL: 4, TRANSFERENCIA: 5, ZELLE: 6,
  CREDITO_FAVOR: 7, TDD: 13, TDC: 14, CREDITO: 19,
};

function zReportsOf(state: SimState, serial: string): Rec[] {
  return recordsOf(state, 'zReports').filter((z) => serialKey(z.machineSerial) === serial);
}

/** Kept once per serial and Z number: a second post of the same Z answers the first record. */
function postZReport(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el reporte Z', ['machineSerial', 'zNumber']);
  const zNumber = Number(body.zNumber);
  if (!Number.isSafeInteger(zNumber) || zNumber <= 0) throw new Failure(422, 'El número de Z debe ser un entero positivo.');
  const kept = zReportsOf(ctx.state, serialKey(body.machineSerial)).find((z) => Number(z.zNumber) === zNumber);
  if (kept) return ok(kept);
  return ok(createRecord(ctx, 'zReports', { ...body, zNumber }), 201);
}

/** The document's machine serial: its own, else its first printed document's, else its note's. */
function serialOfDocument(r: Rec): string {
  const emitted = Array.isArray(r.emittedDocuments) ? obj(r.emittedDocuments[0]) : {};
  return serialKey(r.fiscalMachineSerial) || serialKey(emitted.machineSerial) || serialKey(obj(r.emittedNote).machineSerial) || serialKey(r.machineSerial);
}

const timeOf = (r: Rec): number => Date.parse(String(r.fiscalDocumentDate ?? r.clientCreatedAt ?? r.emittedAt ?? r.createdAt ?? r.receivedAt ?? ''));

/** A return's machine figures are its printed credit note's; a return without one is pending. */
function creditFigures(r: Rec): Rec | null {
  const note = obj(r.emittedNote);
  return has(note.exemptBs) || has(note.taxableBaseBs) || has(note.vatBs) ? note : null;
}

function basesByRate(docs: Doc[]): { bases: Record<string, number>; complete: boolean } {
  const bases: Record<string, number> = {};
  let complete = true;
  for (const d of docs) {
    const own = obj(d.taxableBaseByRateBs);
    if (Object.keys(own).length === 0) {
      if (Math.abs(d.taxable) > 0.005) complete = false;
      continue;
    }
    for (const [rate, base] of Object.entries(own)) bases[String(Number(rate))] = cents((bases[String(Number(rate))] ?? 0) + Math.abs(num(base)));
  }
  return { bases, complete };
}

/** Sale, credit and debit documents as one shape: exempt, taxable, VAT, total, IGTF. */
const figuresOf = (r: Rec, f: Rec = r) => ({
  exempt: num(f.subtotalExemptBs ?? f.exemptBs),
  taxable: num(f.subtotalTaxableBs ?? f.taxableBaseBs),
  vat: num(f.vatAmountBs ?? f.vatBs),
  igtf: has(f.igtfBs) ? num(f.igtfBs) : cents(num(r.igtfBaseBs) * num(r.igtfRate)),
  taxableBaseByRateBs: f.taxableBaseByRateBs,
});
type Doc = ReturnType<typeof figuresOf>;

function preZ(ctx: RequestContext): Reply {
  const serial = serialKey(ctx.query.get('machineSerial'));
  if (!serial) throw new Failure(422, 'Falta machineSerial.');
  const igtfMedium = num(ctx.query.get('igtfMedium'));
  const last = zReportsOf(ctx.state, serial).sort((a, b) => Number(b.zNumber) - Number(a.zNumber))[0];
  const since = last ? Date.parse(String(last.closedAt ?? '')) : NaN;
  const inPeriod = (r: Rec) => serialOfDocument(r) === serial && (Number.isNaN(since) || !(timeOf(r) <= since));

  const sales = recordsOf(ctx.state, 'sales').filter((r) => r.status !== 'voided' && inPeriod(r)).map((r) => ({ r, ...figuresOf(r) }));
  const returns = recordsOf(ctx.state, 'returns').filter(inPeriod);
  const credits = returns.flatMap((r) => { const f = creditFigures(r); return f ? [{ r, ...figuresOf(r, f) }] : []; });
  const debits = recordsOf(ctx.state, 'debitNotes').filter(inPeriod).map((r) => ({ r, ...figuresOf(r) }));
  const totalOf = (d: Doc) => cents(d.exempt + d.taxable + d.vat + d.igtf);

  const invoices = sales.filter((s) => has(s.r.fiscalDocumentNumber)).map((s) => Number(s.r.fiscalDocumentNumber)).sort((a, b) => a - b);
  const distinct = new Set(invoices).size;
  const gross = sumOf(sales, (s) => (has(s.r.totalBs) ? num(s.r.totalBs) : totalOf(s)));
  const devolution = sumOf(credits, (c) => Math.abs(totalOf(c)));
  const debit = sumOf(debits, (d) => Math.abs(totalOf(d)));
  const abs = (rows: Doc[], k: 'exempt' | 'taxable' | 'vat') => sumOf(rows, (x) => Math.abs(x[k]));
  const ventas = basesByRate(sales);
  const credito = basesByRate(credits);
  const debito = basesByRate(debits);
  const igtfBs = cents(sumOf(sales, (s) => s.igtf) + sumOf(debits, (d) => d.igtf) - sumOf(credits, (c) => c.igtf));

  const media = new Map<number, { methods: Set<string>; amountBs: number }>();
  const addMedium = (medium: number, method: string, bs: number) => {
    const m = media.get(medium) ?? { methods: new Set<string>(), amountBs: 0 };
    m.methods.add(method);
    m.amountBs = cents(m.amountBs + bs);
    media.set(medium, m);
  };
  for (const s of sales) {
    for (const p of Array.isArray(s.r.payments) ? s.r.payments.map(obj) : []) {
      const method = String(p.paymentMethod ?? 'OTRO').toUpperCase();
      addMedium(MEDIUM_OF_METHOD[method] ?? 1, method, has(p.amountBs) ? num(p.amountBs) : num(p.amountUsd) * num(s.r.exchangeRateUsdBs));
    }
  }
  if (igtfMedium > 0 && Math.abs(igtfBs) > 0.005) addMedium(igtfMedium, 'IGTF', igtfBs);

  const sessions = new Map<string, { invoiceCount: number; totalBs: number }>();
  for (const s of sales) {
    const id = String(s.r.cashSessionId ?? '');
    const row = sessions.get(id) ?? { invoiceCount: 0, totalBs: 0 };
    row.invoiceCount += has(s.r.fiscalDocumentNumber) ? 1 : 0;
    row.totalBs = cents(row.totalBs + (has(s.r.totalBs) ? num(s.r.totalBs) : totalOf(s)));
    sessions.set(id, row);
  }
  const sessionRecords = recordsOf(ctx.state, 'cashSessions');

  return ok({
    lastZ: last ? { closedAt: last.closedAt ?? null, lastInvoiceNumber: last.lastInvoiceNumber ?? null, zNumber: Number(last.zNumber) } : null,
    machineSerial: serial,
    period: {
      invoiceCount: invoices.length,
      firstInvoice: invoices[0] ?? null,
      lastInvoice: invoices.at(-1) ?? null,
      invoiceGaps: invoices.length ? (invoices.at(-1) ?? 0) - (invoices[0] ?? 0) + 1 - distinct : 0,
      invoiceDuplicates: invoices.length - distinct,
      creditNoteCount: credits.length,
      creditNotesPending: returns.length - credits.length,
      debitNoteCount: debits.length,
      ticketsWithoutMachineBs: sales.filter((s) => !has(s.r.subtotalTaxableBs) && !has(s.r.subtotalExemptBs)).length,
    },
    system: {
      salesGrossBs: gross,
      salesNetBs: cents(gross + debit - devolution),
      exemptBs: sumOf(sales, (s) => s.exempt),
      taxableBaseBs: sumOf(sales, (s) => s.taxable),
      vatBs: sumOf(sales, (s) => s.vat),
      devolutionBs: devolution,
      debitBs: debit,
      igtfBs,
      igtfExacto: false,
      notesNet: {
        exemptBs: cents(abs(debits, 'exempt') - abs(credits, 'exempt')),
        taxableBaseBs: cents(abs(debits, 'taxable') - abs(credits, 'taxable')),
        vatBs: cents(abs(debits, 'vat') - abs(credits, 'vat')),
      },
      notesBase: {
        creditExemptBs: abs(credits, 'exempt'),
        creditTaxableBaseBs: abs(credits, 'taxable'),
        debitExemptBs: abs(debits, 'exempt'),
        debitTaxableBaseBs: abs(debits, 'taxable'),
      },
      basePorAlicuota: { ventas: ventas.bases, debito: debito.bases, credito: credito.bases, completo: ventas.complete && debito.complete && credito.complete },
    },
    byMedium: [...media].sort(([a], [b]) => a - b).map(([medium, m]) => ({ medium, methods: [...m.methods].sort(), amountBs: m.amountBs })),
    bySession: [...sessions].map(([sessionId, row]) => {
      const session = sessionRecords.find((x) => x.id === sessionId);
      const user = session ? ctx.state.users.get(String(session.userId ?? '')) : undefined;
      return { sessionId, cashierName: user?.fullName ?? null, status: String(session?.status ?? 'closed'), ...row };
    }),
  });
}

export const fiscalZReportRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/fiscal-z-reports/pre-z', access: 'terminal', handle: preZ },
  { method: 'POST', pattern: '/v1/fiscal-z-reports', access: 'terminal', idempotent: true, handle: postZReport },
];
