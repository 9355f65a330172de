// What the top bar's chips say: the till, the fiscal printer, the clock, the governing
// rates, the age of the local data and the upload queue. Pure: the top bar reads the
// state and hands it in, so every text is tested without a screen.
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { CARACAS_TIME_ZONE } from '../model/caracas-date';
import { formatBsNumber } from '../model/formats';
import { formatLastSync } from '../sync/bootstrap-progress';

export type ChipColor = 'success' | 'warning' | 'error';

export interface ChipState {
  label: string;
  color: ChipColor;
  icon: string;
  tooltip: string;
}

const HOUR_MS = 3_600_000;

/** "CAJA-01 · Mostrador 1"; the code alone without a name; "Sin terminal" without a till. */
export function terminalText(terminal: { code: string; name?: string | null } | null | undefined): string {
  if (!terminal) return 'Sin terminal';
  const name = terminal.name?.trim();
  return name ? `${terminal.code} · ${name}` : terminal.code;
}

export function fiscalChip(serial: string | null | undefined, wide: boolean): ChipState {
  if (serial) {
    return { label: wide ? serial : 'Fiscal', color: 'success', icon: 'solar:printer-minimalistic-bold', tooltip: `Impresora fiscal vinculada · serial ${serial}` };
  }
  return {
    label: wide ? 'Sin impresora fiscal' : 'Sin fiscal',
    color: 'error',
    icon: 'solar:printer-minimalistic-bold',
    tooltip: 'Esta caja no tiene impresora fiscal vinculada: no puede facturar. Llame a soporte.',
  };
}

const longClock = new Intl.DateTimeFormat('es-VE', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
  timeZone: CARACAS_TIME_ZONE,
});
const mediumClock = new Intl.DateTimeFormat('es-VE', {
  weekday: 'long',
  day: 'numeric',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
  timeZone: CARACAS_TIME_ZONE,
});
const shortClock = new Intl.DateTimeFormat('es-VE', {
  day: '2-digit',
  month: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
  timeZone: CARACAS_TIME_ZONE,
});

/** The clock in Caracas: long ("jueves, 17 de diciembre, 11:30") for the tooltip, medium ("jueves, 17 dic, 11:30") and short ("17/12, 11:30"). */
export function clockTexts(now: Date): { long: string; medium: string; short: string } {
  return { long: longClock.format(now), medium: mediumClock.format(now), short: shortClock.format(now) };
}

/** What the top bar knows of one governing rate. */
export interface GoverningRate {
  rate: number;
  /** YYYY-MM-DD of the rate applied. */
  effectiveDate: string;
  /** YYYY-MM-DD of the business day whose rate governs today. */
  fechaRequerida: string;
  diaHabil: boolean;
  provisional: boolean;
}

const rateOrDash = (rate: GoverningRate | null): string => (rate ? formatBsNumber(rate.rate) : '—');

export function rateChip(usd: GoverningRate | null, eur: GoverningRate | null, wide: boolean): ChipState {
  const provisional = usd?.provisional === true;
  const label = wide
    ? `${provisional ? 'Tasa provisional ' : 'Tasa '}USD ${rateOrDash(usd)} · EUR ${rateOrDash(eur)} Bs`
    : `$${rateOrDash(usd)} · €${rateOrDash(eur)}`;
  return {
    label,
    color: provisional ? 'error' : 'warning',
    icon: provisional ? 'solar:danger-triangle-bold' : 'solar:wad-of-money-bold',
    tooltip: rateTooltip(usd, eur),
  };
}

const WEEKDAYS = ['dom', 'lun', 'mar', 'mié', 'jue', 'vie', 'sáb'] as const;

/** "mié 16/12" for 2026-12-16. */
export function rateDay(date: string): string {
  const [year, month, day] = date.slice(0, 10).split('-').map(Number);
  if (!year || !month || !day) return date;
  const weekday = WEEKDAYS[new Date(Date.UTC(year, month - 1, day)).getUTCDay()];
  return `${weekday} ${String(day).padStart(2, '0')}/${String(month).padStart(2, '0')}`;
}

/** From 2 to 4 decimals: 500,00 · 118,9213 · 36,125. */
export function formatRateAmount(value: number): string {
  if (!Number.isFinite(value)) return '—';
  const [whole = '0', decimals = '0000'] = Math.abs(value).toFixed(4).split('.');
  const shown = decimals.replace(/0+$/, '').padEnd(2, '0');
  return `${value < 0 ? '-' : ''}${whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.')},${shown}`;
}

function amountsText(usd: GoverningRate | null, eur: GoverningRate | null): string {
  const amount = (r: GoverningRate | null) => (r ? formatRateAmount(r.rate) : '—');
  return `USD ${amount(usd)} Bs · EUR ${amount(eur)} Bs`;
}

export function rateTooltip(usd: GoverningRate | null, eur: GoverningRate | null): string {
  const amounts = amountsText(usd, eur);
  if (!usd) return `Tasa ${amounts}`;
  const effective = rateDay(usd.effectiveDate);
  if (usd.provisional) {
    return (
      `TASA PROVISIONAL: la de fecha valor ${rateDay(usd.fechaRequerida)} todavía no está en la caja. ` +
      `Se cobra con la del ${effective} y cada venta queda marcada para el contador. Sincronice para traerla. (${amounts})`
    );
  }
  if (!usd.diaHabil) {
    return (
      `Hoy no es día hábil bancario: se cobra con la tasa de fecha valor ${effective}, ` +
      `el próximo día hábil (Ley del IVA, art. 25). ${amounts}`
    );
  }
  return `Tasa de fecha valor ${effective}. ${amounts}`;
}

export interface SyncInputs {
  /** Time of the last pull as the local database keeps it; null when none. */
  lastSyncAt: string | null;
  online: boolean;
  servidorLento: boolean;
  now: number;
}

export function syncChip({ lastSyncAt, online, servidorLento, now }: SyncInputs): ChipState {
  const last = parseSqliteUtc(lastSyncAt);
  if (!last) {
    return {
      label: 'Sin datos',
      color: 'error',
      icon: 'solar:cloud-cross-bold',
      tooltip: 'Este equipo todavía no descargó los productos. Conéctelo a internet antes de empezar a vender.',
    };
  }
  const time = formatLastSync(lastSyncAt);
  if (!online) {
    return {
      label: 'Sin conexión',
      color: 'error',
      icon: 'solar:cloud-cross-bold',
      tooltip:
        'No hay internet. Puede seguir vendiendo con normalidad: todo se guarda en este equipo y se envía solo cuando vuelva. ' +
        `Últimos datos recibidos: ${time}.`,
    };
  }
  if (servidorLento) {
    return {
      label: 'Servidor lento',
      color: 'warning',
      icon: 'solar:cloud-waterdrop-bold',
      tooltip: 'El servidor está tardando en responder. Siga vendiendo con normalidad: lo que venda queda guardado en este equipo y se sube solo.',
    };
  }
  const hours = Math.max(0, now - last.getTime()) / HOUR_MS;
  if (hours < 2) {
    return { label: 'Actualizado', color: 'success', icon: 'solar:cloud-check-bold', tooltip: `Todo al día. Últimos datos recibidos a las ${time}.` };
  }
  if (hours < 24) {
    const rounded = Math.round(hours);
    return {
      label: `Hace ${rounded}h`,
      color: 'warning',
      icon: 'solar:cloud-download-bold',
      tooltip: `Hay internet, pero los precios y el stock son de hace ${rounded} hora(s). Haga clic para actualizarlos.`,
    };
  }
  return {
    label: 'Datos viejos',
    color: 'error',
    icon: 'solar:cloud-download-bold',
    tooltip: `Los precios y el stock son de hace más de un día (${time}). Haga clic para actualizarlos antes de seguir vendiendo.`,
  };
}

/** The pending chip; null when nothing waits. */
export function pendingChip(count: number): ChipState | null {
  if (!(count > 0)) return null;
  return {
    label: `${count} pendiente${count === 1 ? '' : 's'}`,
    color: 'warning',
    icon: 'solar:upload-minimalistic-bold',
    tooltip: `${count} operación(es) en cola: ventas, caja, cierres Z o notas fiscales. Click para ver el detalle.`,
  };
}

/** Initials of the first two words, upper case; "··" without a name. */
export function initialsOf(displayName: string | null | undefined): string {
  const words = (displayName ?? '').trim().split(/\s+/).filter(Boolean).slice(0, 2);
  return words.length ? words.map((w) => w[0]!.toUpperCase()).join('') : '··';
}
