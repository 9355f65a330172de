// A return voucher of the receipt printer that printed while its return was lost from the
// screen (a cut, a reload): the return rebuilt from what the voucher's snapshot says and
// registered with that voucher, without printing another. No React here.
import { devolucionDesdeLaNota } from '../fiscal/methods/events';
import type { RecoveryItem } from '../fiscal/methods/emission-recovery';
import { noteSnapshot, printedCreditNoteKey } from '../fiscal/thermal-note';
import { markEmissionDone } from '../local-db/emission-journal';
import { restockLocalLot, restockLocalProduct } from '../local-db/lots';
import { deleteReturnDraft } from '../local-db/parked-sales';
import { guardarMarca } from '../local-db/settings';
import { findLocalSaleTicketByFiscalDocument } from '../local-db/ticket-cache';
import { notaTermicaYaRegistrada } from '../local-db/thermal-numbers';
import { roundCents } from '../model/money';
import { parseObject, type JsonObject } from '../model/stored-json';
import type { ReturnRefund, ReturnTicketPayload } from '../model/ticket-payload';
import { allocateBsToPayments } from '../payments/payment-shares';
import { refundMethodsFor, USD_REFUND_METHODS } from './refund-rules';
import { registerReturn, type RegisterReturnResult } from './register-return';

export interface ReturnFromNoteTill {
  terminalId: string | null;
  branchId: string | null;
  cashSessionId: string | null;
  cashierUserId: string | null;
}

/** What the operator supplies when the voucher does not say it. */
export interface ReturnFromNoteTyped {
  medio?: string | null;
  motivo?: string | null;
}

/** The supervisor who authorised registering the return from the voucher. */
export interface ReturnFromNoteAuth {
  autorizadoPor: string;
  autorizadoEl: string;
  cajeroId: string | null;
}

export type BuiltReturn =
  | { kind: 'built'; payload: ReturnTicketPayload; lots: Record<string, string | null>; saleId: string }
  | { kind: 'missing'; message: string; needsMethod: boolean; needsReason: boolean; methods: string[]; totalUsd: number }
  | { kind: 'error'; message: string };

/** How the messages name the note: a return voucher of the receipt printer, or a fiscal credit note. */
export function noteNames(item: Pick<RecoveryItem, 'documentNumber' | 'methodKey'>): { V: string; W: string; R: string } {
  const D = item.documentNumber ?? '';
  if (item.methodKey === 'hka_fiscal') {
    return { V: `de la nota de crédito N° ${D}`, W: `la nota de crédito N° ${D}`, R: `La nota de crédito N° ${D}` };
  }
  return {
    V: `del comprobante no fiscal de devolución N° ${D}`,
    W: `el comprobante no fiscal de devolución N° ${D}`,
    R: `El comprobante no fiscal de devolución N° ${D}`,
  };
}

const text = (v: unknown): string | null => (typeof v === 'string' && v.trim() !== '' ? v : null);
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);
const objects = (v: unknown): JsonObject[] => (Array.isArray(v) ? (v.filter((x) => typeof x === 'object' && x !== null) as JsonObject[]) : []);
const key = (name: unknown) => String(name ?? '').trim().toUpperCase();

interface SaleFacts {
  reference: { referenceTicketId?: string; referenceClientUuid?: string } | null;
  saleId: string | null;
  items: JsonObject[];
  methods: string[];
  rate: number;
  customerKnown: boolean;
}

async function localSale(affected: string): Promise<SaleFacts | null> {
  const row = await findLocalSaleTicketByFiscalDocument(affected).catch(() => null);
  if (!row) return null;
  const payload = parseObject(row.payload_json) ?? {};
  const queued = row.sync_status === 'pending';
  const saleId = queued ? text(payload.clientUuid) ?? row.id : row.id;
  const customer = payload.customer as JsonObject | null | undefined;
  return {
    reference: queued ? { referenceClientUuid: saleId } : { referenceTicketId: saleId },
    saleId,
    items: objects(payload.items),
    methods: [...new Set(objects(payload.payments).map((p) => String(p.paymentMethod ?? p.method ?? '')).filter(Boolean))],
    rate: num(payload.exchangeRateUsdBs) || row.exchange_rate_usd_bs,
    customerKnown: !!(customer && (customer.id || customer.documentNumber)),
  };
}

/** The return of a printed return voucher, from its snapshot (and the local sale where the snapshot is short). */
export async function buildReturnFromNote(
  item: RecoveryItem, typed: ReturnFromNoteTyped, till: ReturnFromNoteTill, auth: ReturnFromNoteAuth,
): Promise<BuiltReturn> {
  const D = item.documentNumber ?? '';
  const { V, W, R } = noteNames(item);
  const snap = noteSnapshot(item.salePayload, item.documentNumber);
  if (!snap) return { kind: 'error', message: `No quedó la foto ${V} para registrar su devolución.` };
  const foto = snap.foto;
  const nota = (foto.nota ?? {}) as JsonObject;
  if (foto.origen !== 'devolucion' || (nota.tipo ?? 'credit') !== 'credit') {
    return { kind: 'error', message: `${R} no es de una devolución de esta caja: se registra con «Registrar».` };
  }
  if (text(foto.terminalId) && till.terminalId && foto.terminalId !== till.terminalId) {
    return { kind: 'error', message: `${R} salió por otra caja: su devolución se registra en esa caja.` };
  }
  const affected = text(nota.facturaAfectada) ?? '';
  const draft = (foto.devolucion ?? null) as JsonObject | null;
  const draftItems = objects(draft?.items);
  const draftRefunds = objects(draft?.refunds);
  const draftRef = text(draft?.referenceTicketId) ? { referenceTicketId: String(draft!.referenceTicketId) }
    : text(draft?.referenceClientUuid) ? { referenceClientUuid: String(draft!.referenceClientUuid) } : null;
  const complete = draftItems.length > 0 && draftRefunds.length > 0 && num(draft?.totalUsd) > 0 && draftRef !== null;
  const sale = complete ? null : await localSale(affected);

  const reference = draftRef ?? sale?.reference ?? null;
  if (!reference) {
    return { kind: 'error', message: `No está en esta caja la venta del comprobante ${affected}, y ${W} no dice cuál es. Haga la devolución otra vez con las mismas cantidades: se registra con ese comprobante, sin imprimir otro.` };
  }
  const saleId = reference.referenceTicketId ?? reference.referenceClientUuid ?? '';
  const noteRate = num(foto.exchangeRateUsdBs);

  // Items: the draft's, else each voucher line matched to an unused sale item.
  const lots: Record<string, string | null> = {};
  let items: ReturnTicketPayload['items'];
  let goodsUsd = 0;
  if (draftItems.length > 0) {
    items = draftItems.map((i) => {
      const id = text(i.saleTicketItemId);
      if (id) lots[id] = text(i.lotId);
      return { ...(id && !id.includes('::') ? { saleTicketItemId: id } : {}), productId: String(i.productId ?? ''), quantity: num(i.quantity) };
    });
  } else {
    const used = new Set<number>();
    items = [];
    for (const line of objects(foto.lines)) {
      const price = roundCents(num(line.unitPrice) * (1 - num(line.discount)));
      const index = (sale?.items ?? []).findIndex((s, i) => !used.has(i) && num(s.quantity) > 0
        && key(s.productName ?? s.name) === key(line.name)
        && roundCents(num(s.unitPriceUsd ?? s.unitPrice) * (1 - num(s.discountPercent) / 100)) === price
        && num(s.vatRate) === num(line.vatRate));
      if (index < 0) {
        return { kind: 'error', message: `No se pudo saber qué renglones de la venta del comprobante ${affected} son los ${V}. Haga la devolución otra vez con las mismas cantidades: se registra con ese comprobante, sin imprimir otro.` };
      }
      used.add(index);
      const s = sale!.items[index]!;
      const id = text(s.id);
      if (id) lots[id] = text(s.lotId);
      items.push({ ...(id && !id.includes('::') ? { saleTicketItemId: id } : {}), productId: String(s.productId ?? ''), quantity: num(line.quantity) });
      goodsUsd += roundCents(price * num(line.quantity));
    }
  }

  // Total: the draft's, else the goods plus the voucher's IGTF at the sale's (or the voucher's) rate.
  const igtfBs = num(foto.igtfBs);
  const igtfRateBs = sale?.rate || noteRate;
  const totalUsd = draftItems.length > 0 && num(draft?.totalUsd) > 0
    ? num(draft?.totalUsd)
    : roundCents(roundCents(goodsUsd) + (igtfBs > 0 && igtfRateBs > 0 ? roundCents(igtfBs / igtfRateBs) : 0));

  const reason = text(foto.motivoDeLaDevolucion) ?? text(nota.motivo) ?? text(typed.motivo);
  const typedMethod = text(typed.medio);
  const needsMethod = draftRefunds.length === 0 && !typedMethod;
  if (needsMethod || !reason) {
    const saleMethods = Array.isArray(draft?.originalPaymentMethods)
      ? (draft!.originalPaymentMethods as unknown[]).filter((m): m is string => typeof m === 'string')
      : sale?.methods ?? (await localSale(affected))?.methods ?? [];
    const customerKnown = !!text(draft?.storeCreditCustomerId) || !!sale?.customerKnown;
    const methods = refundMethodsFor(saleMethods).filter((m) => m !== 'CREDITO_FAVOR' || customerKnown);
    const message = needsMethod && !reason
      ? `${R} no dice cómo se le reintegró al cliente ni el motivo: indíquelos para registrar la devolución.`
      : needsMethod
        ? `${R} no dice cómo se le reintegró al cliente: indíquelo para registrar la devolución.`
        : `${R} no dice el motivo de la devolución: indíquelo para registrar la devolución.`;
    return { kind: 'missing', message, needsMethod, needsReason: !reason, methods, totalUsd };
  }

  const refundsIn = draftRefunds.length > 0
    ? draftRefunds.map((r) => ({ ...r, paymentMethod: String(r.paymentMethod), amountUsd: num(r.amountUsd) }))
    : [{ paymentMethod: typedMethod as string, amountUsd: totalUsd }];
  const noteBs = roundCents(snap.notaBs.exemptBs + snap.notaBs.taxableBaseBs + snap.notaBs.vatBs + igtfBs);
  const shares = allocateBsToPayments(
    refundsIn.map((r) => ({ method: r.paymentMethod, amountUSD: r.amountUsd, isFx: USD_REFUND_METHODS.includes(r.paymentMethod) })),
    noteBs, noteRate,
  );
  const refunds: ReturnRefund[] = refundsIn.map((r, i) => ({
    paymentMethod: r.paymentMethod,
    amountUsd: r.amountUsd,
    amountBs: shares[i] ?? 0,
    ...(text((r as JsonObject).posTerminalCode) ? { posTerminalCode: String((r as JsonObject).posTerminalCode) } : {}),
    ...(text((r as JsonObject).cardType) ? { cardType: String((r as JsonObject).cardType) } : {}),
    ...(text((r as JsonObject).referenceNumber) ? { referenceNumber: String((r as JsonObject).referenceNumber) } : {}),
  }));
  const pedido = [...(draftRefunds.length === 0 ? ['medio'] : []), ...(text(foto.motivoDeLaDevolucion) ?? text(nota.motivo) ? [] : ['motivo'])];
  const igtfBase = num(foto.igtfBaseBs);
  const payload: ReturnTicketPayload = {
    clientUuid: item.clientUuid,
    cashierUserId: till.cashierUserId ?? '',
    ...reference,
    cashSessionId: till.cashSessionId ?? '',
    terminalId: till.terminalId ?? '',
    branchId: till.branchId ?? '',
    exchangeRateUsdBs: noteRate,
    clientCreatedAt: snap.emittedAt,
    items,
    refunds,
    emittedNote: {
      documentNumber: D,
      emittedAt: snap.emittedAt,
      exemptBs: snap.notaBs.exemptBs,
      taxableBaseBs: snap.notaBs.taxableBaseBs,
      vatBs: snap.notaBs.vatBs,
      taxableBaseByRateBs: snap.notaBs.taxableBaseByRateBs,
      ...(igtfBase > 0 ? { igtfBaseBs: igtfBase } : {}),
      rawResponse: { ...(item.original ? { reimpresion: item.original } : {}), devolucionDesdeLaNota: { ...auth, pedido } },
    },
    reason,
    restock: foto.restock !== false,
    storeCreditCustomerId: text(draft?.storeCreditCustomerId),
  };
  return { kind: 'built', payload, lots, saleId };
}

export type ReturnFromNoteOutcome = { ok: true; message: string } | { ok: false; message: string } | Extract<BuiltReturn, { kind: 'missing' }>;

/** Registers the voucher's return once: already registered locally, it only closes the row. */
export async function registerReturnFromNote(
  item: RecoveryItem, typed: ReturnFromNoteTyped, till: ReturnFromNoteTill, auth: ReturnFromNoteAuth,
  register: (p: ReturnTicketPayload) => Promise<RegisterReturnResult> = (p) => registerReturn(p),
): Promise<ReturnFromNoteOutcome> {
  const D = item.documentNumber ?? '';
  const { V } = noteNames(item);
  const fiscal = item.methodKey === 'hka_fiscal';
  try {
    if (await notaTermicaYaRegistrada({ clientUuid: item.clientUuid, documentNumber: fiscal ? null : item.documentNumber })) {
      await markEmissionDone(item.clientUuid, item.documentNumber).catch(() => {});
      return { ok: true, message: `La devolución ${V} ya estaba registrada en la caja: no se registra otra.` };
    }
    if (!till.cashSessionId) return { ok: false, message: 'Para registrar la devolución hace falta el turno abierto en esta caja.' };
    const built = await buildReturnFromNote(item, typed, till, auth);
    if (built.kind === 'error') return { ok: false, message: built.message };
    if (built.kind === 'missing') return built;
    const answer = await register(built.payload);
    await markEmissionDone(item.clientUuid, D).catch(() => {});
    await guardarMarca(printedCreditNoteKey(built.saleId), '').catch(() => {});
    await deleteReturnDraft(built.saleId).catch(() => {});
    if (built.payload.restock) {
      for (const line of built.payload.items) {
        const lot = line.saleTicketItemId ? built.lots[line.saleTicketItemId] : null;
        await (lot ? restockLocalLot(lot, line.quantity) : restockLocalProduct(line.productId, built.payload.branchId, line.quantity))
          .catch((error: unknown) => console.warn('[returns] no se pudo reponer el stock local:', error instanceof Error ? error.message : error));
      }
    }
    const affected = text(((item.salePayload?.nota ?? {}) as JsonObject).facturaAfectada) ?? '';
    devolucionDesdeLaNota({ documentNumber: D, facturaAfectada: affected, ticketId: built.saleId });
    if (answer.online) return { ok: true, message: `La devolución ${V} quedó registrada con lo que dice el comprobante, sin imprimir otro.` };
    if (answer.rechazadaPor) return { ok: true, message: `La devolución ${V} quedó en «Pendientes», a la vista: el servidor no la aceptó (${answer.rechazadaPor}).` };
    return { ok: true, message: `La devolución ${V} quedó guardada en la caja y sube cuando vuelva la conexión.` };
  } catch (error) {
    return { ok: false, message: `No se pudo registrar la devolución del comprobante N° ${D}: ${error instanceof Error ? error.message : String(error)}` };
  }
}
