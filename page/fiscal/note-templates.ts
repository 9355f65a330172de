// The reasons a credit or debit note may give and their justification templates: the
// affected document named in words, blanks in square brackets for the cashier to fill.
// Pure: no printer, no storage.

export interface NoteReason {
  key: string;
  label: string;
  /** "${doc}" and "${product}" are replaced by `fillNoteTemplate`; empty: the cashier writes it. */
  template: string;
}

export const DEBIT_NOTE_REASONS: readonly NoteReason[] = [
  {
    key: 'diferencial_cambiario',
    label: 'Diferencial cambiario',
    template: 'Ajuste por diferencial cambiario según tasa oficial BCV a la fecha de pago, correspondiente al saldo pendiente de ${doc}.',
  },
  {
    key: 'intereses_mora',
    label: 'Intereses por mora',
    template: 'Cargos por intereses de mora generados por el retraso de [N° de días] días en el pago de ${doc}.',
  },
  {
    key: 'ajuste_precio',
    label: 'Ajuste de precio',
    template: 'Ajuste de precio por incremento en el valor del producto [Nombre del producto], complementario a ${doc}.',
  },
  {
    key: 'error_facturacion',
    label: 'Error de facturación (facturado de menos)',
    template: 'Corrección por error material en el precio unitario del ítem [Nombre], facturado de menos en ${doc}.',
  },
  {
    key: 'gastos_recargos',
    label: 'Gastos y recargos',
    template: 'Recargo adicional por concepto de flete y transporte de mercancía no incluidos en ${doc}.',
  },
  {
    key: 'cheque_devuelto',
    label: 'Cheque devuelto',
    template: 'Recargo por cheque devuelto N° [N° de cheque] del Banco [Banco] más gastos bancarios de penalización, correspondiente a ${doc}.',
  },
  { key: 'otro', label: 'Otro (especificar)', template: '' },
];

export const CREDIT_NOTE_REASONS: readonly NoteReason[] = [
  { key: 'devolucion', label: 'Devolución de mercancías', template: 'Devolución de mercancía ${product}, asociada a ${doc}.' },
  { key: 'descuento', label: 'Descuento o rebaja posterior', template: 'Descuento comercial otorgado del [X]% sobre el valor neto de ${doc}.' },
  {
    key: 'error_exceso',
    label: 'Error en el precio (facturado de más)',
    template: 'Corrección por error de facturación en exceso en el precio unitario del ítem ${product}, correspondiente a ${doc}.',
  },
  {
    key: 'anulacion',
    label: 'Anulación total de la factura',
    template: 'Anulación total de ${doc} debido a la cancelación del servicio por parte del cliente antes de su ejecución.',
  },
  { key: 'otro', label: 'Otro (especificar)', template: '' },
];

/** The return's reason when the goods do not go back to the shelf. */
export const DAMAGED_GOODS_RETURN_TEMPLATE = 'Devolución de mercancía ${product} recibida en mal estado, asociada a ${doc}.';

const filled = (value: string | number | null | undefined): string => (value === null || value === undefined ? '' : String(value).trim());

/** The affected document in words: the invoice, else the sale awaiting its fiscal document, else blanks. */
export function affectedDocumentText(
  date: string | null | undefined,
  invoice: string | number | null | undefined,
  provisional?: string | number | null,
): string {
  const day = filled(date);
  const datePart = day ? ` de fecha ${day}` : ' de fecha [DD/MM/AAAA]';
  if (filled(invoice)) return `la Factura N° ${filled(invoice)}${datePart}`;
  if (filled(provisional)) return `la venta N° ${filled(provisional)}${datePart}, pendiente de emisión de documento fiscal`;
  return `la Factura N° [Número]${datePart}`;
}

export interface NoteTemplateValues {
  date?: string | null;
  invoice?: string | number | null;
  provisional?: string | number | null;
  product?: string | null;
}

export function fillNoteTemplate(template: string, values: NoteTemplateValues): string {
  const doc = affectedDocumentText(values.date, values.invoice, values.provisional);
  const product = filled(values.product) || '[indicar producto]';
  return template.split('${doc}').join(doc).split('${product}').join(product);
}

/** True while a square-bracketed part with something inside remains to be filled. */
export const hasTemplateBlanks = (text: string): boolean => /\[[^\]]+\]/.test(text);

/** "2024-03-05" (or an ISO instant) as "05/03/2024"; "" when the date lacks a part. */
export function isoDateToDmy(date: string | null | undefined): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec((date ?? '').trim());
  if (!match) return '';
  const [, year, month, day] = match;
  return `${day}/${month}/${year}`;
}
