// Pre-printed contingency invoices: the causes the law allows, the next form of a branch's
// batch, and how their numbers are written. The back-end read of the batches lives with the
// sale's posting; no React here.

export interface ContingencyCause {
  clave: string;
  rotulo: string;
}

export const CAUSAL_MAQUINA_INOPERANTE = 'maquina_inoperante';

/** Used when the back end sends no list of its own. */
export const CAUSALES_DE_CONTINGENCIA: readonly ContingencyCause[] = [
  { clave: 'no_imprime_rif', rotulo: 'La máquina no puede imprimir el nombre y el RIF del comprador (art. 11 num. 1)' },
  { clave: CAUSAL_MAQUINA_INOPERANTE, rotulo: 'La máquina fiscal está inoperante o averiada (art. 11 num. 2)' },
  { clave: 'no_emite_notas', rotulo: 'La máquina no puede emitir notas de débito o crédito (art. 11 num. 3)' },
  { clave: 'cuenta_de_terceros', rotulo: 'Operación por cuenta de terceros (art. 11 num. 4)' },
  { clave: 'exportacion', rotulo: 'Operación de exportación (art. 11 num. 5)' },
  { clave: 'fuera_del_establecimiento', rotulo: 'Venta fuera del establecimiento (art. 11 num. 6)' },
  { clave: 'varias_copias', rotulo: 'La norma o un ente público exige más de una copia (art. 11 num. 7)' },
];

/** A branch's batch of pre-printed forms; `siguiente` is the series, a hyphen and the next number. */
export interface ContingencyBatch {
  series: string;
  siguiente: string;
  numberFrom: number;
  controlFrom: number;
  controlPrefix?: string | null;
}

export interface ContingencyContext {
  causales?: readonly ContingencyCause[] | null;
  lotes: readonly ContingencyBatch[];
  /** The fiscal machine's registration number, when the back end knows it. */
  maquina?: { registro?: string | null } | null;
}

export interface ContingencyForm {
  series: string;
  number: string;
  control: string;
}

/** The batch's next form; the control number runs alongside the form number. */
export function nextContingencyForm(batch: ContingencyBatch | null | undefined): ContingencyForm {
  if (!batch) return { series: '', number: '', control: '' };
  const tail = batch.siguiente.slice(batch.siguiente.lastIndexOf('-') + 1);
  const number = /^\d+$/.test(tail) ? Number(tail) : NaN;
  if (!Number.isSafeInteger(number) || number <= 0) return { series: batch.series, number: '', control: '' };
  return { series: batch.series, number: String(number), control: String(batch.controlFrom + (number - batch.numberFrom)) };
}

const pad8 = (n: string | number) => String(n).padStart(8, '0');

export const formatContingencyNumber = (series: string, number: string | number): string =>
  `${series.trim().toUpperCase()}-${pad8(number)}`;

export const formatControlNumber = (prefix: string | null | undefined, number: string | number): string =>
  prefix ? `${prefix}-${pad8(number)}` : pad8(number);
