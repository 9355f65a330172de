// The rules of voiding a sale this till took: what each state of the upload queue and of
// the server allows (wait, discard here, void on the server, or refuse) and the texts the
// operator reads. Pure: the queue and the server are read by the caller.

export const voidRuleMessages = {
  conFactura: (number: string) =>
    `Esta venta tiene la factura N.º ${number} impresa: no se anula ni se descarta. Se reversa con una devolución, que emite la nota de crédito en la máquina fiscal.`,
  subidaSinRed: 'Esta venta ya está en el servidor: sin conexión no se puede anular. Anúlela cuando vuelva la conexión.',
  inciertaSinRed:
    'Esta venta tardó en guardarse y pudo haber llegado al servidor: sin conexión no se puede anular ni descartar. Anúlela cuando vuelva la conexión.',
  yaAnulada: 'Esta venta ya estaba anulada en el servidor.',
} as const;

export const VOID_UNDECIDED = 'No se pudo decidir cómo anular esta venta.';

/** Where the sale stands in this till's upload queue. */
export interface VoidQueueState {
  /** The queue row's state ("pending", "syncing", "failed"); null when not queued. */
  enCola: string | null;
  documentoFiscal: string | null;
  subidaIncierta: boolean;
}

/** What the server knows of the sale by the till's client UUID. */
export interface VoidServerState {
  estado: string;
  venta?: {
    id: string;
    ticketNumber?: string | number | null;
    status?: string | null;
    conFactura?: boolean | null;
    documentoFiscal?: string | null;
  } | null;
}

export type VoidStep =
  | { paso: 'no-se-puede'; motivo: string }
  | { paso: 'esperar'; porque: 'subiendo' | 'recibiendo' }
  | { paso: 'descartar-en-la-caja' }
  | { paso: 'anular-en-el-servidor'; ventaId: string; ticketNumber: string | null }
  | { paso: 'descartar' };

export function decideVoidStep(cola: VoidQueueState, servidor: VoidServerState | null): VoidStep {
  if (cola.documentoFiscal) return { paso: 'no-se-puede', motivo: voidRuleMessages.conFactura(cola.documentoFiscal) };
  if (cola.enCola === 'syncing') return { paso: 'esperar', porque: 'subiendo' };
  if (servidor === null) {
    if (cola.enCola === null) return { paso: 'no-se-puede', motivo: voidRuleMessages.subidaSinRed };
    return cola.subidaIncierta ? { paso: 'no-se-puede', motivo: voidRuleMessages.inciertaSinRed } : { paso: 'descartar-en-la-caja' };
  }
  switch (servidor.estado) {
    case 'en-proceso':
      return { paso: 'esperar', porque: 'recibiendo' };
    case 'registrada': {
      const venta = servidor.venta;
      if (!venta) return { paso: 'no-se-puede', motivo: VOID_UNDECIDED };
      if (venta.conFactura) return { paso: 'no-se-puede', motivo: voidRuleMessages.conFactura(venta.documentoFiscal ?? '') };
      if (venta.status === 'voided') return { paso: 'no-se-puede', motivo: voidRuleMessages.yaAnulada };
      return { paso: 'anular-en-el-servidor', ventaId: venta.id, ticketNumber: venta.ticketNumber == null ? null : String(venta.ticketNumber) };
    }
    case 'descartada':
      return { paso: 'descartar-en-la-caja' };
    default:
      return { paso: 'descartar' };
  }
}

/** Methods whose money a void takes back out of the drawer (or off the customer's account). */
const GIVEN_BACK = new Set(['EFECTIVO_BS', 'EFECTIVO_USD', 'EFECTIVO_EUR', 'CREDITO', 'CREDITO_FAVOR']);
const METHOD_NAMES: Record<string, string> = {
  PAGO_MOVIL: 'Pago Móvil', TDC: 'tarjeta de crédito', TDD: 'tarjeta de débito', TRANSFERENCIA: 'transferencia', ZELLE: 'Zelle',
};

/** The refusal for a sale paid by a method a void cannot give back; null when every method can. */
export function methodsAVoidCannotReturn(methods: readonly string[]): string | null {
  const names = [...new Set(methods.filter((m) => !GIVEN_BACK.has(m)).map((m) => METHOD_NAMES[m] ?? m))];
  if (names.length === 0) return null;
  return `Esta venta se cobró con ${names.join(' y ')}: anularla no le devuelve ese dinero al cliente. Emita su factura y haga la devolución, que reintegra por el mismo medio.`;
}
