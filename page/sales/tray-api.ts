// The branch tray on the back end: the view for this till, leaving a parked sale, taking
// one and acknowledging a sale that came back. Answers are parsed here; the rules that
// use them are in branch-tray.ts.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';

/** Hours a sale waits in the tray before it goes back, when the back end does not say. */
export const DEFAULT_TRAY_HOURS = 12;

const text = z.string().nullish().catch(null);
const amount = z.preprocess((v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v), z.number().finite().catch(0));

export const TrayAuthorizationSchema = z.looseObject({
  tipo: z.string().catch(''),
  detalle: text,
  producto: text,
  autorizadoPor: text,
  cuando: text,
});
export type TrayAuthorization = z.infer<typeof TrayAuthorizationSchema>;

/** The sale as it travels: what the leaving till parked, read loosely (lines checked where loaded). */
export const TraySaleSchema = z.looseObject({
  context: z.looseObject({}).nullish().catch(null),
  createdAt: text,
  customer: z.looseObject({ doc: z.string(), name: z.string() }).nullish().catch(null),
  docRef: text,
  lines: z.array(z.looseObject({ productId: z.string(), unitPrice: z.number(), quantity: z.number() })).catch([]),
  payments: z.array(z.unknown()).catch([]),
});
export type TraySale = z.infer<typeof TraySaleSchema>;

export const TrayEntrySchema = z.looseObject({
  id: z.string(),
  referencia: text,
  deEstaCaja: z.boolean().catch(false),
  caja: text,
  dejadaPor: text,
  dejadaAt: text,
  productos: amount,
  cliente: text,
  autorizaciones: z.array(TrayAuthorizationSchema).catch([]),
  nota: text,
  totalUsd: amount,
});
export type TrayEntry = z.infer<typeof TrayEntrySchema>;

export const ReturnedSaleSchema = z.looseObject({
  id: z.string(),
  venta: TraySaleSchema.nullish().catch(null),
  referencia: text,
  parqueadaAt: text,
  vencidaAt: text,
  nota: text,
});
export type ReturnedSale = z.infer<typeof ReturnedSaleSchema>;

const listOf = <T extends z.ZodType>(item: T) =>
  z.array(z.unknown()).catch([]).transform((rows) => rows.flatMap((row) => {
    const parsed = item.safeParse(row);
    return parsed.success ? [parsed.data as z.infer<T>] : [];
  }));

export const TrayViewSchema = z.looseObject({
  enEspera: listOf(TrayEntrySchema),
  dejadasPorEstaCaja: z.array(z.string()).catch([]),
  devueltas: listOf(ReturnedSaleSchema),
  tomadasPorEstaCaja: z.array(z.string()).catch([]),
  horasEnLaBandeja: z.number().nonnegative().catch(DEFAULT_TRAY_HOURS),
});
export type TrayView = z.infer<typeof TrayViewSchema>;

/** What the tray answers to "tomar": the waiting entry with the sale itself. */
export const TakenSaleSchema = TrayEntrySchema.extend({ venta: TraySaleSchema.nullish().catch(null) });
export type TakenSale = z.infer<typeof TakenSaleSchema>;

/** The sale body a till leaves in the tray. */
export interface TraySaleBody {
  cajeroId: string | null;
  cashierName: string | null;
  createdAt: string;
  customerDoc: string | null;
  customerName: string | null;
  docRef: string;
  id: string;
  itemCount: number;
  nota: string | null;
  totalUsd: number;
  venta: { context: Record<string, unknown>; createdAt: string; customer: unknown; docRef: string; lines: unknown[]; payments: unknown[] };
}

export async function fetchTrayView(): Promise<TrayView> {
  const { data } = await apiClient.get(API_ENDPOINTS.terminals.bandeja.root);
  return TrayViewSchema.parse(data ?? {});
}

export async function postToTray(body: TraySaleBody): Promise<void> {
  await apiClient.post(API_ENDPOINTS.terminals.bandeja.root, body);
}

export async function takeFromTray(id: string, cajeroId: string | null): Promise<TakenSale> {
  const { data } = await apiClient.post(API_ENDPOINTS.terminals.bandeja.tomar(id), { cajeroId });
  return TakenSaleSchema.parse(data);
}

export async function acknowledgeReturned(id: string): Promise<void> {
  await apiClient.post(API_ENDPOINTS.terminals.bandeja.recoger(id), {});
}
