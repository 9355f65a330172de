// The checkout's look at the emission journal before the document step: the sale's own row
// (its identity survives restarts) and receipts left unconfirmed. A sale whose document may
// have printed never prints another; it is registered with that number or stopped.
import {
  discardEmissionAttempt, emissionOfSale, listInFlightEmissions, markEmissionOrphan, type EmissionRow,
} from '../local-db/emission-journal';
import {
  askVerdict, findInFlightEmission, findRecoverableEmission, recoveryItemOfRow, snapshotOf, type RecoveredSaleItem, type SaleLineFacts,
} from '../fiscal/methods/emission-recovery';
import { findDocumentMethod } from '../fiscal/methods/registry';
import { failureText } from '../fiscal/queue';
import { isThermalInvoiceNumber, nonFiscalVoucherLabel } from '../receipts/numbers';
import type { CheckoutNotice } from './checkout-stops';
import type { SaleIdentity } from './sale-identity';

export type UnconfirmedDecision =
  | { kind: 'recovered'; document: RecoveredSaleItem; notice: CheckoutNotice }
  | { kind: 'stop'; notice: CheckoutNotice }
  | { kind: 'go'; inFlight: EmissionRow | null };

/** "el comprobante no fiscal N° A1-00000007" or "la factura N° 101". */
export function documentPhrase(documentNumber: string): string {
  return isThermalInvoiceNumber(documentNumber)
    ? `el ${nonFiscalVoucherLabel()} N° ${documentNumber}`
    : `la factura N° ${documentNumber}`;
}

export const recoveredNotice = (documentNumber: string): CheckoutNotice => ({
  tone: 'warning',
  durationMs: 8_000,
  text: `Esta venta ya imprimió ${documentPhrase(documentNumber)}: se registra con ese número, sin imprimir otro papel.`,
});

const unconfirmedStop = (documentNumber: string): CheckoutNotice => ({
  tone: 'warning',
  durationMs: 10_000,
  text: `Esta venta ya tiene el ${nonFiscalVoucherLabel()} N° ${documentNumber} por la ticketera, sin confirmar: indique si salió o reimprímalo como COPIA. No se le toma otro número.`,
});

const undecidedStop = (reason: string): CheckoutNotice => ({
  tone: 'error',
  durationMs: 12_000,
  text: `Esta venta ya mandó a imprimir su factura y la impresora no confirma si salió (${reason}). No se imprime otra: resuélvalo en «Documentos que quedaron a medias».`,
});

const quietly = async (what: string, write: () => Promise<unknown>) => {
  try {
    await write();
  } catch (error) {
    console.error('[checkout]', `no se pudo ${what}:`, failureText(error, 'error desconocido'));
  }
};

function ownDocument(row: EmissionRow, identity: SaleIdentity, documentNumber: string): RecoveredSaleItem {
  const item = recoveryItemOfRow({ ...row, document_number: documentNumber });
  const snapshot = snapshotOf(row);
  return {
    clientUuid: identity.clientUuid,
    provisionalNumber: identity.provisionalNumber,
    fiscalNumber: documentNumber,
    documentType: findDocumentMethod(row.method_key)?.documentType ?? row.method_key,
    methodKey: row.method_key,
    emittedAt: typeof snapshot?.emitidaEl === 'string' ? snapshot.emitidaEl : row.created_at,
    original: item?.original ?? null,
    lineas: item?.lineas ?? [],
  };
}

/**
 * The sale's own row first: numbered ("orphan" or "done") is this sale's document; still in
 * flight, the method that can read its counter decides it now. Then the receipts left
 * unconfirmed for a cart with the same lines.
 */
export async function decideUnconfirmed(identity: SaleIdentity | null, cartLines: readonly SaleLineFacts[]): Promise<UnconfirmedDecision> {
  if (identity) {
    let own: EmissionRow | null = null;
    try {
      own = await emissionOfSale(identity.clientUuid);
    } catch (error) {
      console.error('[checkout]', 'no se leyó la emisión de la venta:', failureText(error, 'error desconocido'));
    }
    if (own && (own.status === 'orphan' || own.status === 'done') && own.document_number) {
      return { kind: 'recovered', document: ownDocument(own, identity, own.document_number), notice: recoveredNotice(own.document_number) };
    }
    const method = own?.status === 'in_flight' ? findDocumentMethod(own.method_key) : undefined;
    if (own && method?.verifyEmitted) {
      const verdict = await askVerdict(method, own);
      if (verdict.state === 'printed') {
        await quietly('anotar la factura', () => markEmissionOrphan(identity.clientUuid, verdict.documentNumber));
        return { kind: 'recovered', document: ownDocument(own, identity, verdict.documentNumber), notice: recoveredNotice(verdict.documentNumber) };
      }
      if (verdict.state === 'unknown') return { kind: 'stop', notice: undecidedStop(verdict.reason) };
      await quietly('descartar el intento', () => discardEmissionAttempt(identity.clientUuid));
    }
  }

  let rows: EmissionRow[] = [];
  try {
    rows = await listInFlightEmissions();
  } catch (error) {
    console.error('[checkout]', 'no se leyeron las emisiones sin confirmar:', failureText(error, 'error desconocido'));
  }
  const found = findRecoverableEmission(rows, cartLines);
  if (found) {
    const item = found.status === 'orphan' ? recoveryItemOfRow(found) : null;
    if (!item) return { kind: 'stop', notice: unconfirmedStop(found.document_number ?? '') };
    return { kind: 'recovered', document: item, notice: recoveredNotice(item.fiscalNumber) };
  }
  return { kind: 'go', inFlight: findInFlightEmission(rows) };
}
