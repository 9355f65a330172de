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

export function registerRecoveredReturn(detail: RecoveredReturnDetail): void {
  window.dispatchEvent(new CustomEvent(EVENT_REGISTER_RECOVERED_RETURN, { detail }));
}

export function devolucionDesdeLaNota(detail: DevolucionDesdeLaNotaDetail): void {
  window.dispatchEvent(new CustomEvent(EVENT_DEVOLUCION_DESDE_LA_NOTA, { detail }));
}
