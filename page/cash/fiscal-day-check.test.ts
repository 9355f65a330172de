// The check for a fiscal day left without its Z, over a real pos.db (the till's last
// fiscal document) and a small stand-in for the printer's X report and the back end's
// contingency state.
import { describe, expect, test, vi } from 'vitest';
import { findUltimoDocumentoFiscal } from '../local-db/offline-tickets';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { toFiscalReport } from '../fiscal/reports';
import { fiscalDayCheck, fiscalDayNotice, SIN_REGISTRO, type ContingencyState, type FiscalDaySources } from './fiscal-day-check';

useLocalDb();

// 10:00 in Caracas on Thursday 17 December 2026.
const NOW = new Date('2026-12-17T14:00:00Z');

function sources(over: { gross?: number; readFails?: string; contingency?: ContingencyState; port?: string | null } = {}): FiscalDaySources {
  return {
    printer: async () => ({ enabled: true, port: over.port === undefined ? 'COM3' : over.port }),
    contingency: async () => over.contingency ?? null,
    readX: async () => over.readFails !== undefined
      ? { ok: false, message: over.readFails }
      : { ok: true, report: toFiscalReport({ general_rate1_sale: over.gross ?? 100, machine_serial: 'Z1A0000001' }) },
    pairedSerial: async () => null,
    lastDocument: findUltimoDocumentoFiscal,
    now: () => NOW,
  };
}

const invoice = (numero: string, date: string) => upsertLocalSaleTicket({
  id: `v-${numero}`, ticketNumber: null, provisionalNumber: null, terminalId: 't-1', branchId: 'b-1', cashSessionId: 's-1',
  customerId: null, status: 'finalized', type: 'sale', totalUsd: 10, exchangeRateUsdBs: 40, createdAt: '2026-12-16 14:00:00',
  payload: { clientUuid: `v-${numero}`, fiscalDocumentNumber: numero, fiscalMachineSerial: 'Z1A0000001', fiscalDocumentDate: date },
});

describe('fiscal day check', () => {
  test('the last invoice dated yesterday: overdue by one day, "ayer", with the Z button', async () => {
    await invoice('00000040', '2026-12-15T20:00:00Z');
    await invoice('00000041', '2026-12-16T21:30:00Z'); // 17:30 in Caracas, the day before
    const result = await fiscalDayCheck('t-1', sources());
    expect(result).toEqual({ kind: 'vencido', fecha: '2026-12-16', dias: 1, numero: '00000041', porAveria: false, fallaEl: null });
    const notice = fiscalDayNotice(result);
    expect(notice?.titulo).toBe('Quedó sin cerrar el miércoles, 16 de diciembre');
    expect(notice?.texto).toContain('todavía tiene lo que se facturó ayer (la última, Nº 00000041). Si se factura hoy');
    expect(notice?.botonZ).toBe(true);
  });

  test.each([
    { name: 'an invoice of today', date: '2026-12-17T13:00:00Z', over: {}, kind: 'al-dia' },
    { name: 'nothing accumulated', date: '2026-12-10T13:00:00Z', over: { gross: 0 }, kind: 'al-dia' },
    { name: 'no port', date: '2026-12-10T13:00:00Z', over: { port: null }, kind: 'sin-maquina' },
    { name: 'a machine out of order', date: '2026-12-10T13:00:00Z', over: { contingency: { estado: 'averiada', failedAt: '2026-12-12T15:00:00Z' } }, kind: 'pendiente-por-averia' },
  ])('$name: $kind', async ({ date, over, kind }) => {
    await invoice('00000041', date);
    expect((await fiscalDayCheck('t-1', sources(over))).kind).toBe(kind);
  });

  test('three days ago after a repaired failure: caused by the failure, with the Z button', async () => {
    await invoice('00000041', '2026-12-14T15:00:00Z');
    const result = await fiscalDayCheck('t-1', sources({ contingency: { zPendiente: { estado: 'reparada', fallaEl: '2026-12-14T16:00:00Z' } } }));
    expect(result).toMatchObject({ kind: 'vencido', dias: 3, porAveria: true });
    expect(fiscalDayNotice(result)).toMatchObject({ titulo: 'Z pendiente por avería: la máquina ya se reparó', botonZ: true });
  });

  test.each([
    { name: 'no document known here', readFails: undefined, texto: `${SIN_REGISTRO} La caja se puede abrir igual.` },
    { name: 'a printer held by another program', readFails: 'Otro programa tiene el puerto COM3.', texto: 'No se pudo leer la impresora fiscal, así que no se pudo verificar si quedó un día sin cerrar. Otro programa tiene el puerto COM3. La caja se puede abrir igual.' },
    { name: 'a printer error', readFails: 'Error 12', texto: 'No se pudo leer la impresora fiscal, así que no se pudo verificar si quedó un día sin cerrar. La impresora dijo: Error 12 La caja se puede abrir igual.' },
  ])('$name: unconfirmed, and the till opens anyway', async ({ readFails, texto }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const result = await fiscalDayCheck('t-1', sources({ readFails }));
    expect(fiscalDayNotice(result)).toEqual({ titulo: '', texto, botonZ: false });
  });
});
