// The window events that join the screens around a sale's document: recovery opened from
// anywhere, and a recovered sale or return handed to the sales screen.
export const EVENT_OPEN_EMISSION_RECOVERY = 'velto:open-emission-recovery';
export const EVENT_REGISTER_RECOVERED_SALE = 'velto:register-recovered-sale';
export const EVENT_REGISTER_RECOVERED_RETURN = 'velto:register-recovered-return';
export const EVENT_DEVOLUCION_DESDE_LA_NOTA = 'velto:devolucion-desde-la-nota';

export interface RecoveredReturnDetail {
  documentNumber: string;
  facturaAfectada: string;
  /** A credit note of the fiscal printer (else a return voucher of the receipt printer). */
  fiscal?: boolean;
}

export interface DevolucionDesdeLaNotaDetail extends RecoveredReturnDetail {
  ticketId: string;
}

export function openEmissionRecovery(): void {
  window.dispatchEvent(new CustomEvent(EVENT_OPEN_EMISSION_RECOVERY));
}

export function registerRecoveredSale<T>(item: T): void {
  window.dispatchEvent(new CustomEvent<T>(EVENT_REGISTER_RECOVERED_SALE, { detail: item }));
}

// A return handed over while no sales screen listens (the recovery opens at start-up, before the
// screen is there): it waits here until the screen takes it.
let waitingReturn: RecoveredReturnDetail | null = null;

/** Hands a recovered return to the sales screen; a listener takes it with `preventDefault()`, else it waits. */
export function registerRecoveredReturn(detail: RecoveredReturnDetail): void {
  waitingReturn = null;
  const taken = !window.dispatchEvent(new CustomEvent(EVENT_REGISTER_RECOVERED_RETURN, { detail, cancelable: true }));
  if (!taken) waitingReturn = detail;
}

/** The recovered return no screen took yet, once. */
export function takeWaitingRecoveredReturn(): RecoveredReturnDetail | null {
  const detail = waitingReturn;
  waitingReturn = null;
  return detail;
}

export function devolucionDesdeLaNota(detail: DevolucionDesdeLaNotaDetail): void {
  window.dispatchEvent(new CustomEvent(EVENT_DEVOLUCION_DESDE_LA_NOTA, { detail }));
}
