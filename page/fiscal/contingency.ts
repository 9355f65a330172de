// The branch's contingency context as the back end keeps it (the machine's state, the
// pre-printed form batches, the causes it accepts) and the numbering of those forms.
// A failed read is no context: the dialog then takes the numbers as typed.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';

export const CONTINGENCY_TIMEOUT_MS = 5_000;

export const CAUSAL_MAQUINA_INOPERANTE = 'maquina_inoperante';

export interface CausalDeContingencia {
  clave: string;
  rotulo: string;
}

export const CAUSALES_DE_CONTINGENCIA: readonly CausalDeContingencia[] = [
  { clave: 'no_imprime_rif', rotulo: 'La máquina no puede imprimir el nombre y el RIF del comprador (art. 11 num. 1)' },
  { clave: CAUSAL_MAQUINA_INOPERANTE, rotulo: 'La máquina fiscal está inoperante o averiada (art. 11 num. 2)' },
  { clave: 'no_emite_notas', rotulo: 'La máquina no puede emitir notas de débito o crédito (art. 11 num. 3)' },
  { clave: 'cuenta_de_terceros', rotulo: 'Operación por cuenta de terceros (art. 11 num. 4)' },
  { clave: 'exportacion', rotulo: 'Operación de exportación (art. 11 num. 5)' },
  { clave: 'fuera_del_establecimiento', rotulo: 'Venta fuera del establecimiento (art. 11 num. 6)' },
  { clave: 'varias_copias', rotulo: 'La norma o un ente público exige más de una copia (art. 11 num. 7)' },
];

const text = z.string();
const count = z.preprocess((v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v), z.number().finite());

/** A batch of pre-printed forms: `siguiente` is the next form ("A-120"). */
export const contingencyBatchSchema = z.object({
  series: text,
  siguiente: text,
  numberFrom: count,
  controlFrom: count,
  controlPrefix: text.nullish().transform((v) => v ?? ''),
});

export const contingenciaSchema = z.object({
  /** "averiada" while the machine is marked broken. */
  estado: text.nullish(),
  failedAt: text.nullish(),
  zPendiente: z.object({ estado: text.nullish(), fallaEl: text.nullish() }).nullish(),
  causales: z.array(z.object({ clave: text, rotulo: text })).optional(),
  lotes: z.array(contingencyBatchSchema).default([]),
  maquina: z.object({ serial: text.nullish(), registro: text.nullish() }).nullish(),
});

export type ContingencyBatch = z.infer<typeof contingencyBatchSchema>;
export type Contingencia = z.infer<typeof contingenciaSchema>;

/** The context, or null on any failure (no network, a refusal, an answer of another shape). */
export async function fetchContingencia(): Promise<Contingencia | null> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.maquinaFiscal.contingencia, { timeout: CONTINGENCY_TIMEOUT_MS });
    const parsed = contingenciaSchema.safeParse(data);
    if (parsed.success) return parsed.data;
    console.warn('[fiscal] el contexto de contingencia no tiene la forma esperada:', parsed.error.issues[0]?.message);
    return null;
  } catch {
    return null;
  }
}

/** The batch's next form: its series, number and control (empty texts when unknown). */
export function nextContingencyForm(batch: ContingencyBatch | null | undefined): { series: string; number: string; control: string } {
  if (!batch) return { series: '', number: '', control: '' };
  const tail = batch.siguiente.slice(batch.siguiente.lastIndexOf('-') + 1).trim();
  const number = /^\d+$/.test(tail) ? Number(tail) : NaN;
  if (!Number.isSafeInteger(number) || number <= 0) return { series: batch.series, number: '', control: '' };
  return { series: batch.series, number: String(number), control: String(batch.controlFrom + (number - batch.numberFrom)) };
}

const pad8 = (n: string | number): string => String(n).padStart(8, '0');

export const formatContingencyNumber = (series: string, number: string | number): string =>
  `${series.trim().toUpperCase()}-${pad8(number)}`;

export const formatControlNumber = (prefix: string | null | undefined, number: string | number): string =>
  prefix ? `${prefix}-${pad8(number)}` : pad8(number);

/** What the contingency dialog reads of the context. */
export type ContingencyContext = Pick<Contingencia, 'causales' | 'lotes' | 'maquina'>;
export type ContingencyCause = CausalDeContingencia;
