// The till close once a supervisor authorised it: the request, the close (online or
// queued), the bill rows written once after the close went through, the slip and the
// texts the cashier reads. No React here: the dialog hands in its figures.
import { objectOrNothing } from '../model/stored-json';
import { printReportSlip } from '../receipts/print';
import type { PrintResult } from '../receipts/send';
import { recordCloseBills } from './bill-journal';
import type { CloseChooserView } from './close-bill-chooser';
import type { CloseCandidate, CountedBills } from './close-bills';
import { anyOff, buildCloseRequest, comparisonLines, countedCash, type CountInput, type CountMethod, type ReportForCount } from './close-count';
import { closeSlip } from './close-slip';
import { currencySymbol } from './denominations';
import type { SalesSummary } from './offline-x-report';
import type { CloseInput, CloseResult } from './shift-operations';

export const NO_CAJERO = 'No hay cajero autenticado. Vuelva a iniciar sesión.';
export const CERRADA_POR_LA_OFICINA = 'La oficina ya había cerrado este turno. Su conteo quedó anotado en la sesión para que lo revisen.';
export const SESION_CERRADA = 'Sesión cerrada';
export const CERRADA_DETRAS_DE_LA_COLA = 'Caja cerrada. El cierre sube detrás de lo que todavía estaba en la cola.';
export const CERRADA_SIN_CONEXION = 'Caja cerrada sin conexión. Se enviará al servidor cuando vuelva la conexión.';
export const BILLETES_NO_ANOTADOS = 'No se pudieron anotar en la caja los billetes de este cierre.';

export interface CloseToast {
  kind: 'success' | 'info';
  text: string;
  duration?: number;
}

export interface CashCloseRun {
  session: { id: string; terminalId: string; branchId: string; openingAmountUsd: number; openingAmountBs: number };
  cashier: { id: string; name: string } | null;
  authorizedBy: string;
  at: Date;
  report: ReportForCount & { loVendido?: SalesSummary | null };
  methods: readonly CountMethod[];
  count: CountInput;
  otherKeys: readonly string[];
  notes: string;
  /** The foreign bills' fate; null when the shift has none. */
  bills: { candidatos: readonly CloseCandidate[]; contados: CountedBills; view: CloseChooserView } | null;
  close: (input: CloseInput) => Promise<CloseResult>;
}

export interface CashCloseDone {
  toast: CloseToast;
  /** Warnings for the cashier (10 s each): the bills' leftovers, or the rows that were not written. */
  avisos: string[];
  printed: Promise<PrintResult>;
}

export function closeToast(result: CloseResult): CloseToast {
  if (result.online) {
    return objectOrNothing(result.session)?.cierreAnotadoAparte === true
      ? { kind: 'info', text: CERRADA_POR_LA_OFICINA, duration: 12_000 }
      : { kind: 'success', text: SESION_CERRADA };
  }
  return { kind: 'success', text: result.detrasDeLaCola ? CERRADA_DETRAS_DE_LA_COLA : CERRADA_SIN_CONEXION, duration: 6_000 };
}

/** The bills that stay as float, as the next opening will look for them: "$20 A1", "$20 sin serial". */
export function floatBillNames(view: CloseChooserView): string[] {
  return view.groups.flatMap((g) => {
    const bill = `${currencySymbol(g.currency)}${g.denomination}`;
    const named = g.candidatos.filter((c) => view.decididos.porBillete[c.id] === 'fondo').map((c) => `${bill} ${c.serial?.trim() || 'sin serial'}`);
    const unrecorded = view.decididos.sinRegistro[g.key] === 'fondo' ? Array.from({ length: g.sinRegistro }, () => `${bill} sin serial`) : [];
    return [...named, ...unrecorded];
  });
}

export function billsNotRecordedWarning(view: CloseChooserView): string {
  const names = floatBillNames(view);
  return names.length === 0
    ? BILLETES_NO_ANOTADOS
    : `${BILLETES_NO_ANOTADOS} Anote a mano los que quedan de fondo para la próxima apertura: ${names.join(', ')}.`;
}

export async function runCashClose(r: CashCloseRun): Promise<CashCloseDone> {
  if (!r.cashier) throw new Error(NO_CAJERO);
  const counted = countedCash(r.count);
  const lines = comparisonLines(r.report, r.methods, counted, r.count.others, r.otherKeys);
  const request = buildCloseRequest({
    cashierUserId: r.cashier.id, counted, usdCounts: r.count.usdCounts, eurCounts: r.count.eurCounts,
    others: r.count.others, otherKeys: r.otherKeys, notes: r.notes, authorizedBy: r.authorizedBy, at: r.at,
  });
  const result = await r.close({ sessionId: r.session.id, terminalId: r.session.terminalId, branchId: r.session.branchId, request: { ...request } });

  // Only now, once: a close that failed wrote nothing about the bills, so its retry starts clean.
  const avisos: string[] = [];
  if (r.bills && r.bills.view.groups.length > 0) {
    const recorded = await recordCloseBills({
      cashSessionId: r.session.id, terminalId: r.session.terminalId, candidatos: r.bills.candidatos,
      contados: r.bills.contados, decididos: r.bills.view.decididos,
    });
    avisos.push(...recorded.avisos);
    if (recorded.fallo) avisos.push(billsNotRecordedWarning(r.bills.view));
  }

  const printed = printReportSlip(closeSlip({
    cashierName: r.cashier.name, at: r.at, openingUsd: r.session.openingAmountUsd, openingBs: r.session.openingAmountBs, lines,
    billTotals: r.bills && r.bills.view.groups.length > 0
      ? {
          fondo: { USD: r.bills.view.totals.USD.fondo, EUR: r.bills.view.totals.EUR.fondo },
          cajaFuerte: { USD: r.bills.view.totals.USD.cajaFuerte, EUR: r.bills.view.totals.EUR.cajaFuerte },
        }
      : null,
    loVendido: r.report.loVendido ?? null,
    declaredUsd: counted.usd, declaredBs: counted.bs, descuadre: anyOff(lines), note: r.notes,
  })).then((p) => {
    if (!p.success) console.warn('[caja] el comprobante del cierre no se imprimió:', p.message);
    return p;
  });
  return { toast: closeToast(result), avisos, printed };
}
