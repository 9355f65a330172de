// The SiTef provider's administration tree: the pin-pad groups call the provider's own
// operations, the installation group the port check and repair, the bank groups the
// back end's bank-service actions. Data and thin adapters only; the menu dialog runs it.
import { markTerminalChargeVoidedByReference } from '../local-db/card-journal';
import { BANKS, bankCode } from '../payments/banks';
import {
  closeBankBatch, fetchPaymentReport, menuSendChange, menuValidatePayment, reviewUnconfirmedChanges, showIdleValidations,
  testPaymentConnection,
} from '../payments/bank-menu-actions';
import type { MenuField, MenuResult, ProviderMenuGroup } from './menu-types';
import { checkPinpadPort, repairPinpadPort } from './pinpad-port';
import type { CardPaymentProvider, TerminalResult } from './types';

/** The services that turn on the bank groups. */
export const BANK_SERVICES = ['validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'] as const;

/** The machine's local date as YYYY-MM-DD: initial dates and "not in the future" read it. */
export function localToday(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

const FORCED_HINT = 'Último recurso: cierra dejando transacciones sin confirmar con el adquirente.';
const VALIDATION_HINT = 'Consulta a SiTef con estos datos. Queda en el registro; no entra a tesorería.';

const bankOptions = (): { label: string; value: string }[] => BANKS.map((b) => ({ label: b, value: bankCode(b) }));
const firstBank = () => bankCode(BANKS[0] as string);

const bank = (key: string, label: string, hint: string): MenuField => ({
  key, label, kind: 'select', hint, options: bankOptions(), initial: firstBank,
});

const tarjeta: MenuField = {
  key: 'tarjeta', label: 'Tarjeta', kind: 'select', options: [{ label: '1 · Débito', value: '1' }, { label: '2 · Crédito', value: '2' }], initial: () => '1',
};

const SALE_FIELDS: MenuField[] = [
  { key: 'monto', label: 'Monto en Bs', kind: 'amount', formato: 'monto', hint: 'El equipo no acepta menos de Bs 10.', montoMinimo: 10 },
  { key: 'cedula', label: 'Cédula del titular', kind: 'text', formato: 'digitos', hint: 'Sólo los números. El banco la contrasta con el tarjetahabiente.', largo: { min: 5, max: 10 } },
  tarjeta,
  {
    key: 'cuenta', label: 'Cuenta', kind: 'select', hint: 'Sólo aplica a débito.', initial: () => '1',
    options: [{ label: '1 · Corriente', value: '1' }, { label: '2 · Ahorro', value: '2' }, { label: '3 · Especial', value: '3' }],
  },
];

const VOID_FIELDS: MenuField[] = [
  { key: 'doc', label: 'Nº de operación', kind: 'text', formato: 'digitos', hint: 'El que imprime el voucher.', largo: { min: 1, max: 12 } },
  { key: 'monto', label: 'Monto en Bs', kind: 'amount', formato: 'monto', hint: 'Exacto: el equipo lo contrasta.' },
  tarjeta,
];

const bankAmount: MenuField = { key: 'monto', label: 'Monto en Bs', kind: 'amount', formato: 'monto', hint: 'En bolívares, con coma o punto para los céntimos (amount).' };
const payerBank = bank('origen', 'Banco de quien pagó', 'origenbank');
const receivingBank = bank('receptor', 'Banco que recibe', 'El de la cuenta del comercio (receivingbank).');
const reference = (hint: string): MenuField => ({ key: 'referencia', label: 'Referencia', kind: 'text', formato: 'digitos', hint, largo: { min: 8, max: 12 } });
const paymentDate: MenuField = { key: 'fecha', label: 'Fecha del pago', kind: 'date', hint: 'trxdate', initial: () => localToday(), noFutura: true };
const invoice = (hint: string): MenuField => ({ key: 'factura', label: 'Número de factura', kind: 'text', formato: 'factura', optional: true, hint });

const MOBILE_PAYMENT_FIELDS: MenuField[] = [
  bankAmount,
  { key: 'telefono', label: 'Teléfono de quien pagó', kind: 'text', formato: 'telefono', hint: 'Desde donde pagó: 11 dígitos, 04… (debitphone).' },
  payerBank,
  receivingBank,
  reference('Al menos los últimos ocho dígitos (paymentreference).'),
  paymentDate,
  invoice('Opcional: letras, números y guiones (invoicenumber).'),
];

const TRANSFER_FIELDS: MenuField[] = [
  bankAmount,
  { key: 'documento', label: 'Cédula o RIF de quien pagó', kind: 'text', formato: 'documento', hint: 'Letra y números, sin puntos ni guiones: V12345678 (origendni).' },
  payerBank,
  receivingBank,
  reference('La referencia completa del comprobante: con una parte, SiTef no la valida (paymentreference).'),
  paymentDate,
];

const CHANGE_FIELDS: MenuField[] = [
  bankAmount,
  { key: 'telefono', label: 'Teléfono del cliente', kind: 'text', formato: 'telefono', hint: '11 dígitos, 04… (destinationmobilenumber).' },
  { key: 'documento', label: 'Cédula del cliente', kind: 'text', formato: 'documento', hint: 'Letra y números, sin puntos ni guiones: V12345678 (destinationid).' },
  bank('banco', 'Banco del cliente', 'destinationbank'),
  bank('emisor', 'Banco de donde sale', 'El de la cuenta del comercio de donde sale (issuingbank).'),
  invoice('Opcional: vacío, lo genera el sistema. No se repite (invoicenumber).'),
];

const REPORT_FIELDS: MenuField[] = [
  { key: 'desde', label: 'Desde', kind: 'date', initial: () => localToday(), noFutura: true },
  { key: 'hasta', label: 'Hasta', kind: 'date', initial: () => localToday(), noFutura: true, optional: true, despuesDe: 'desde' },
];

const BANK_CLOSE_FIELDS: MenuField[] = [bank('banco', 'Banco a cerrar', 'acquirer')];

const asMenuResult = (r: TerminalResult): MenuResult => ({
  approved: r.approved, message: r.message, outcome: r.outcome, raw: r.raw ?? null, voucher: r.voucher ?? null,
});

const notOffered = (what: string): MenuResult => ({
  approved: false, message: `El punto de venta no permite ${what} desde el sistema.`, outcome: 'bad_request', raw: null, voucher: null,
});

export type SitefOperations = Pick<CardPaymentProvider, 'checkTerminal' | 'voidSale' | 'reprint'>;

/**
 * A void approved on the terminal also marks the journal's charge of that reference, so the
 * till stops listing as charged money the bank gave back. A journal that cannot be written
 * is only logged: the void itself happened.
 */
async function voidFromMenu(ops: SitefOperations, provider: string, values: Record<string, string>): Promise<MenuResult> {
  if (!ops.voidSale) return notOffered('anular');
  const reference = (values.doc ?? '').trim();
  const result = await ops.voidSale({
    cardType: values.tarjeta === '2' ? 'credito' : 'debito',
    reference,
    amountBs: Number((values.monto ?? '').replace(',', '.')) || 0,
  });
  if (result.approved) {
    try {
      await markTerminalChargeVoidedByReference(provider, reference);
    } catch (error) {
      console.error('[cobros] no se pudo anotar la anulación del menú, operación', reference, ':', error instanceof Error ? error.message : error);
    }
  }
  return asMenuResult(result);
}

/** The tree, in the order the menu shows it. */
export function sitefMenu(ops: SitefOperations, provider = 'sitef'): ProviderMenuGroup[] {
  const bankServices = [...BANK_SERVICES];
  return [
    {
      title: 'Transaccionales', donde: 'mostrador', servicios: ['pinpad'],
      actions: [
        { key: 'venta', label: 'Venta Transacción PinPad', hint: 'Cobro directo en el pinpad, sin factura. Para certificar y para probar el equipo.', danger: true, kind: 'sale', fields: SALE_FIELDS },
        { key: 'anulacion', label: 'Anulación', hint: 'Reversión de una transacción del lote abierto.', danger: true, fields: VOID_FIELDS, run: (values) => voidFromMenu(ops, provider, values) },
        {
          key: 'reimpresion', label: 'Reimpresión de Factura / Voucher', hint: 'Duplicado del último comprobante.',
          run: async () => (ops.reprint ? asMenuResult(await ops.reprint()) : notOffered('reimprimir el comprobante')),
        },
      ],
    },
    {
      title: 'Pruebas de Conexión', donde: 'ambos', servicios: ['pinpad'],
      actions: [
        {
          key: 'comunicacion', label: 'Pruebas de comunicación', hint: 'Le pregunta al equipo por la opción 1 del menú: responde SITEF ACTIVO.',
          run: async () => {
            const check = await ops.checkTerminal();
            return { approved: check.connected, outcome: check.connected ? 'approved' : 'terminal_error', message: check.message, raw: check.raw, voucher: null };
          },
        },
      ],
    },
    {
      title: 'Instalación del equipo', donde: 'instalacion', servicios: ['pinpad'],
      actions: [
        { key: 'detectar-puerto', label: 'Detectar el puerto del pinpad', hint: 'Dónde está conectado el pinpad y dónde lo busca SiTef. No cambia nada.', run: () => checkPinpadPort() },
        {
          key: 'corregir-puerto', label: 'Corregir el puerto del pinpad', danger: true, run: () => repairPinpadPort(),
          hint: 'Le pone a SiTef el puerto donde está el pinpad y reinicia el programa de SiTef. No la use con un cobro en curso.',
        },
      ],
    },
    {
      title: 'Consultas y Reportes', donde: 'mostrador', servicios: ['pinpad'],
      actions: [
        { key: 'ultimas3', label: 'Consulta de las últimas 3 transacciones', hint: 'Del diario del POS: la API no expone esta consulta (se probaron los opmenu 4, 7-10 y 13-15).', kind: 'lastTx' },
        { key: 'consulta-lote', label: 'Consulta de Lote', hint: 'Totales del lote abierto, sin cerrarlo.', batchOp: { acquirer: 'platco', as: 'report' } },
        { key: 'total-platco', label: 'Reporte Total — Platco', batchOp: { acquirer: 'platco', as: 'report' } },
        { key: 'total-consorcio', label: 'Reporte Total — Consorcio', batchOp: { acquirer: 'consorcio', as: 'report' } },
        { key: 'detalle-platco', label: 'Reporte Detallado — Platco', hint: 'La API no separa detalle de totales: devuelve el reporte de Platco.', batchOp: { acquirer: 'platco', as: 'report' } },
        { key: 'detalle-consorcio', label: 'Reporte Detallado — Consorcio', hint: 'La API no separa detalle de totales: devuelve el reporte de Consorcio.', batchOp: { acquirer: 'consorcio', as: 'report' } },
      ],
    },
    {
      title: 'Cierres y Liquidaciones', donde: 'mostrador', servicios: ['pinpad'],
      actions: [
        { key: 'cierre-platco', label: 'Cierre de Lote — Platco', hint: 'Después del cierre, los cobros de ese lote ya no se anulan.', danger: true, batchOp: { acquirer: 'platco', as: 'close' } },
        { key: 'cierre-consorcio', label: 'Cierre de Lote — Consorcio', danger: true, batchOp: { acquirer: 'consorcio', as: 'close' } },
        { key: 'forzado-platco', label: 'Cierre Forzado — Platco', hint: FORCED_HINT, danger: true, batchOp: { acquirer: 'platco', as: 'close', forced: true } },
        { key: 'forzado-consorcio', label: 'Cierre Forzado — Consorcio', hint: FORCED_HINT, danger: true, batchOp: { acquirer: 'consorcio', as: 'close', forced: true } },
      ],
    },
    {
      title: 'Pago Móvil y Transferencias', donde: 'mostrador', servicios: bankServices,
      actions: [
        {
          key: 'validar-pago-movil', label: 'Validar Pago Móvil', hint: VALIDATION_HINT, servicio: 'validar_pago_movil', fields: MOBILE_PAYMENT_FIELDS,
          run: (values, { cajeroId }) => menuValidatePayment('pago_movil', values, cajeroId),
        },
        {
          key: 'validar-transferencia', label: 'Validar Transferencia', hint: VALIDATION_HINT, servicio: 'validar_transferencia', fields: TRANSFER_FIELDS,
          run: (values, { cajeroId }) => menuValidatePayment('transferencia', values, cajeroId),
        },
        {
          key: 'vuelto', label: 'Vuelto por Pago Móvil', danger: true, servicio: 'vuelto_pago_movil', fields: CHANGE_FIELDS,
          hint: 'Saca dinero de la cuenta del comercio en el banco indicado. No se repite: si no se confirma, se busca en el reporte.',
          autoriza: { permiso: 'pos.vuelto', motivo: 'mandar un vuelto por Pago Móvil' },
          run: (values, { cajeroId, autorizacion }) => menuSendChange(values, cajeroId, autorizacion ?? null),
        },
        { key: 'sin-usar', label: 'Pagos validados sin usar', hint: 'Lo que esta caja validó y ninguna venta usó.', run: () => showIdleValidations() },
        {
          key: 'revisar-vueltos', label: 'Revisar vueltos sin confirmar', hint: 'Busca en el reporte de SiTef los vueltos que no se confirmaron.',
          servicio: 'vuelto_pago_movil', run: () => reviewUnconfirmedChanges(),
        },
      ],
    },
    {
      title: 'Pruebas de Conexión — Pagos', donde: 'mostrador', servicios: bankServices,
      actions: [
        {
          key: 'comunicacion-pagos', label: 'Prueba de comunicación', run: () => testPaymentConnection(),
          hint: 'Consulta el reporte del día con el usuario, la clave, la SEDE y el código de caja. No consume nada.',
        },
      ],
    },
    {
      title: 'Reportes y Cierres — Pagos', donde: 'mostrador', servicios: bankServices,
      actions: [
        { key: 'reporte-totales', label: 'Reporte Total', hint: 'Totales por banco. Es de la SEDE: incluye todas sus cajas.', fields: REPORT_FIELDS, run: (values) => fetchPaymentReport(values, false) },
        { key: 'reporte-detallado', label: 'Reporte Detallado', hint: 'Cada operación, con su referencia y su resultado.', fields: REPORT_FIELDS, run: (values) => fetchPaymentReport(values, true) },
        {
          key: 'cierre-banco', label: 'Cierre por Banco', hint: 'Cierra el lote del día de un banco. Repetirlo contesta «LOTE VACIO».', danger: true,
          fields: BANK_CLOSE_FIELDS, run: (values, { cajeroId }) => closeBankBatch(values, cajeroId),
        },
      ],
    },
  ];
}
