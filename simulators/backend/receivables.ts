// Customers' debts and the payments tills take on them. A customer's debts are its
// `debts` (each with the day and rate it was incurred at, and whether it is an invoice);
// a customer with only `balanceUsd` owes one debt of today. A payment goes to the oldest
// debts first; a debt of another day paid at today's rate leaves an exchange difference
// with a fiscal note (a debit note when the rate went up, a credit note when it went
// down), queued among the branch's notes to print; foreign money paid on an invoiced debt
// leaves a perception receipt.
// What the answer says beyond that (credit left over, more notes) tests set through the
// control interface.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { addPendingNote } from './fiscal-records';
import { createRecord, findRecord, tillOf } from './records';
import { catalogueOf } from './catalogue';
import { recordsOf, type SeedDebt } from './state';

const amount = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const cents = (x: number): number => Math.round(x * 100) / 100;
const usd4 = (x: number): number => Math.round(x * 10_000) / 10_000;


/** The Caracas calendar day of now, YYYY-MM-DD. */
const today = (): string => new Date(Date.now() - 4 * 3600_000).toISOString().slice(0, 10);

/** The central bank's dollar rate governing today (the latest not after today); 0 when none. */
function dollarRate(ctx: RequestContext): number {
  const day = today();
  const rates = ctx.state.seed.rates
    .filter((r) => (r.currencyFrom ?? 'USD') === 'USD' && r.source !== 'REPOSICION' && r.effectiveDate <= day)
    .sort((a, b) => b.effectiveDate.localeCompare(a.effectiveDate));
  return rates[0]?.rate ?? 0;
}

function customerOf(ctx: RequestContext, id: string): Record<string, unknown> | undefined {
  return findRecord(ctx.state, 'customers', id) ?? catalogueOf(ctx.state).customers.get(id);
}

function debtsOf(customer: Record<string, unknown>, rate: number): SeedDebt[] {
  if (Array.isArray(customer.debts)) return customer.debts as SeedDebt[];
  const balanceUsd = amount(customer.balanceUsd);
  return balanceUsd > 0 ? [{ id: `${String(customer.id)}:saldo`, documentNumber: 'SALDO', issuedOn: today(), amountUsd: balanceUsd, rate }] : [];
}

/** What is left of each debt after the payments recorded, oldest first. */
function openDebts(ctx: RequestContext, customer: Record<string, unknown>, rate: number): { debt: SeedDebt; leftUsd: number }[] {
  const paid = new Map<string, number>();
  for (const p of recordsOf(ctx.state, 'receivablePayments')) {
    for (const a of (p.applications ?? []) as { debtId: string; usd: number }[]) paid.set(a.debtId, (paid.get(a.debtId) ?? 0) + a.usd);
  }
  return debtsOf(customer, rate)
    .map((debt) => ({ debt, leftUsd: usd4(debt.amountUsd - (paid.get(debt.id) ?? 0)) }))
    .filter((d) => d.leftUsd > 0)
    .sort((a, b) => a.debt.issuedOn.localeCompare(b.debt.issuedOn));
}

function balance(ctx: RequestContext): Reply {
  const customerId = ctx.query.get('customerId') ?? '';
  const customer = customerOf(ctx, customerId);
  if (!customer) throw new Failure(404, 'Cliente no encontrado.');
  const rate = dollarRate(ctx);
  const balanceUsd = cents(openDebts(ctx, customer, rate).reduce((sum, d) => sum + d.leftUsd, 0));
  return ok({ customerId, balanceUsd, balanceBs: cents(balanceUsd * rate), exchangeRate: rate });
}


function perceptionReceipt(
  ctx: RequestContext,
  body: Record<string, unknown>,
  customer: Record<string, unknown> | undefined,
  invoices: { debt: SeedDebt; usd: number }[],
  rate: number,
): Record<string, unknown> {
  const igtfRate = amount(body.igtfRate) > 1 ? amount(body.igtfRate) / 100 : amount(body.igtfRate);
  const baseBs = cents(amount(body.amountBs));
  const igtfBs = cents(baseBs * igtfRate);
  const now = new Date();
  const share = (usd: number) => cents((usd / invoices.reduce((s, i) => s + i.usd, 0)) * baseBs);
  return {
    numero: String(recordsOf(ctx.state, 'igtfReceipts').length + 1).padStart(8, '0'),
    fecha: today(),
    hora: now.toISOString().slice(11, 19),
    agente: { razonSocial: 'Farmacias Demo, C.A.', rif: 'J-00000000-0' },
    cliente: { nombre: customer?.fullName ?? null, rif: customer ? `${String(customer.documentType)}-${String(customer.documentNumber)}` : null },
    facturas: invoices.map(({ debt, usd }) => ({
      numero: debt.documentNumber,
      fechaDeEmision: debt.issuedOn,
      numeroDeControl: debt.controlNumber ?? null,
      maquinaFiscal: debt.machineSerial ?? null,
      baseBs: share(usd),
      igtfBs: cents(share(usd) * igtfRate),
    })),
    medioDePago: body.paymentMethod ?? null,
    referencia: body.referenceNumber ?? null,
    tasaDeCambio: rate,
    alicuota: igtfRate * 100,
    baseBs,
    igtfBs,
    igtfUsd: rate > 0 ? usd4(igtfBs / rate) : 0,
    cajero: body.cashierUserId ?? null,
  };
}

const dmy = (iso: string): string => iso.split('-').reverse().join('/');

/** The exchange difference of one debt paid today, as a note of the branch's queue; its id. */
function queueFxNote(ctx: RequestContext, body: Record<string, unknown>, customer: Record<string, unknown>, debt: SeedDebt, diffBs: number, rate: number): string {
  const usd = usd4(Math.abs(diffBs) / rate);
  const note = addPendingNote(ctx.state, {
    branchId: typeof body.branchId === 'string' && body.branchId ? body.branchId : tillOf(ctx).branchId,
    type: diffBs > 0 ? 'debit' : 'credit',
    affectedInvoiceNumber: debt.documentNumber,
    affectedInvoiceDate: debt.issuedOn,
    affectedMachineSerial: debt.machineSerial ?? null,
    customerRif: `${String(customer.documentType)}-${String(customer.documentNumber)}`,
    customerName: customer.fullName ?? null,
    exchangeRate: rate,
    lines: [{ name: 'Diferencial cambiario', unitPriceUsd: usd, discount: 0, quantity: 1, vatRate: 0 }],
    fxPaidUsd: 0,
    bsPaidUsd: usd,
    igtfBs: 0,
    igtfBaseBs: 0,
    reason: `Ajuste por diferencial cambiario según tasa oficial BCV a la fecha de pago, correspondiente al saldo pendiente de la Factura N° ${debt.documentNumber} de fecha ${dmy(debt.issuedOn)}.`,
    totalUsd: usd,
    paymentClientUuid: body.clientUuid,
  });
  return String(note.id);
}

function posPayment(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el abono', ['clientUuid']);
  const { excedenteUsd, fxNoteIds } = ctx.state.posPaymentAnswer;
  const rate = amount(body.exchangeRate) || dollarRate(ctx);
  const customer = typeof body.customerId === 'string' ? customerOf(ctx, body.customerId) : undefined;
  const wanted = amount(body.amountUsd);
  const applications: { debtId: string; usd: number }[] = [];
  const touched: { debt: SeedDebt; usd: number }[] = [];
  let appliedUsd = wanted;
  let fxDiffBs = 0;
  const notes: string[] = [];
  if (customer) {
    const open = openDebts(ctx, customer, rate);
    const owed = open.reduce((sum, d) => sum + d.leftUsd, 0);
    if (open.length > 0 && wanted > owed + 0.001) throw new Failure(422, `El abono pasa de la deuda del cliente ($${owed.toFixed(2)}).`);
    let left = wanted;
    for (const { debt, leftUsd } of open) {
      if (left <= 0) break;
      const usd = usd4(Math.min(left, leftUsd));
      left = usd4(left - usd);
      applications.push({ debtId: debt.id, usd });
      touched.push({ debt, usd });
      if (debt.issuedOn === today()) continue;
      const diffBs = cents(usd * (rate - debt.rate));
      fxDiffBs += diffBs;
      if (Math.abs(diffBs) >= 0.01 && rate > 0) notes.push(queueFxNote(ctx, body, customer, debt, diffBs, rate));
    }
    if (open.length > 0) appliedUsd = usd4(wanted - left);
  }
  fxDiffBs = cents(fxDiffBs);
  const invoiced = touched.filter((t) => t.debt.invoiced);
  const igtfApplies = body.enDivisa === true && amount(body.igtfRate) > 0;
  const comprobanteIgtf = igtfApplies && invoiced.length > 0 ? perceptionReceipt(ctx, body, customer, invoiced, rate) : undefined;
  if (comprobanteIgtf) createRecord(ctx, 'igtfReceipts', comprobanteIgtf);
  const payment = createRecord(ctx, 'receivablePayments', body, { applications });
  const remainingBalanceUsd = customer ? cents(openDebts(ctx, customer, rate).reduce((sum, d) => sum + d.leftUsd, 0)) : 0;
  const igtf = igtfApplies
    ? { tasa: amount(body.igtfRate), baseBs: amount(body.amountBs), igtfBs: cents(amount(body.amountBs) * (amount(body.igtfRate) > 1 ? amount(body.igtfRate) / 100 : amount(body.igtfRate))), igtfUsd: 0 }
    : null;
  if (igtf) igtf.igtfUsd = rate > 0 ? usd4(igtf.igtfBs / rate) : 0;
  return ok(
    {
      id: payment.id,
      clientUuid: body.clientUuid,
      appliedUsd,
      appliedBs: appliedUsd === wanted ? amount(body.amountBs) : cents(appliedUsd * rate),
      exchangeRate: rate,
      fxDiffBs,
      fxNoteIds: [...notes, ...fxNoteIds],
      excedenteUsd,
      igtf,
      remainingBalanceUsd,
      remainingBalanceBs: cents(remainingBalanceUsd * rate),
      ...(comprobanteIgtf ? { comprobanteIgtf } : {}),
    },
    201,
  );
}

export const receivableRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/accounts-receivable/balance', access: 'terminal', handle: balance },
  { method: 'POST', pattern: '/v1/accounts-receivable/pos-payment', access: 'terminal', idempotent: true, handle: posPayment },
];
