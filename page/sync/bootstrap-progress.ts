// What the bootstrap dialog says while a run goes on: each stage's text, the bar's
// percentage and the caption with the stage's count. Pure: no React, no SQL.
import { BOOTSTRAP_STAGES, type BootstrapStage } from './bootstrap';
import { formatCount } from '../model/formats';
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { CARACAS_TIME_ZONE } from '../model/caracas-date';

export const STAGE_TEXTS: Record<BootstrapStage, string> = {
  org: 'Descargando sucursales y terminales',
  products: 'Descargando productos',
  customers: 'Descargando clientes',
  prescriptions: 'Descargando récipes activos',
  prescribers: 'Descargando médicos',
  clinical_conditions: 'Descargando alergias y condiciones',
  promotions: 'Descargando promociones',
  payment_methods: 'Descargando métodos de pago',
  exchange_rates: 'Descargando tasas',
  lots: 'Descargando inventario',
  tickets: 'Descargando tickets recientes',
  supervisors: 'Descargando supervisores',
  cashiers: 'Descargando cajeros (para entrar sin conexión)',
  cash_session: 'Sincronizando sesión de caja',
  done: 'Listo',
};

// The bar stops short of full until the run has answered.
const RUNNING_CAP = 95;

/** The stage's place in the run as a whole percentage, at most 95 while running. */
export function stagePercent(stage: BootstrapStage): number {
  const ordinal = BOOTSTRAP_STAGES.indexOf(stage);
  return Math.min(RUNNING_CAP, Math.round((Math.max(0, ordinal) / (BOOTSTRAP_STAGES.length - 1)) * 100));
}

/** "Descargando inventario · 1.234 registros", or "Descargando inventario…" before a count. */
export function stageCaption(stage: BootstrapStage, rows: number | undefined): string {
  const text = STAGE_TEXTS[stage];
  return rows !== undefined && rows > 0 ? `${text} · ${formatCount(rows)} registros` : `${text}…`;
}

const dayMonthTime = new Intl.DateTimeFormat('es-VE', {
  day: '2-digit',
  month: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  // 24-hour: "a. m." before the sentence's own period would read "a. m.."
  hourCycle: 'h23',
  timeZone: CARACAS_TIME_ZONE,
});

/** Day/month and time of the last sync in Caracas; "" for a time that does not read. */
export function formatLastSync(at: string | null): string {
  const instant = parseSqliteUtc(at);
  return instant ? dayMonthTime.format(instant) : '';
}
