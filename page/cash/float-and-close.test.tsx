// @vitest-environment jsdom
// The float check at the opening and the close chooser as the cashier answers them.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, test } from 'vitest';
import { CloseBillChooser, closeChooserView, EMPTY_CLOSE_CHOICE, type CloseChooserState } from './close-bill-chooser';
import { closeBillRows, type CloseCandidate, type CountedBills } from './close-bills';
import { FloatCheckList } from './float-check-list';
import { floatHandoverProblems, type FloatDecision, type PreviousFloatBill } from './float-handover';

afterEach(cleanup);

const float: PreviousFloatBill[] = [
  { id: 'f1', cashSessionId: 's1', currency: 'USD', denomination: 100, serial: 'HB111', occurredAt: '2026-12-16 23:30:00' },
  { id: 'f2', cashSessionId: 's1', currency: 'USD', denomination: 20, serial: null, occurredAt: '2026-12-16 23:30:00' },
  { id: 'f3', cashSessionId: 's1', currency: 'EUR', denomination: 50, serial: 'EU5', occurredAt: '2026-12-16 23:30:01' },
];
let floatState: { decisions: Record<string, FloatDecision | undefined>; note: string } = { decisions: {}, note: '' };

function FloatHarness() {
  const [decisions, setDecisions] = useState<Record<string, FloatDecision | undefined>>({});
  const [note, setNote] = useState('');
  floatState = { decisions, note };
  return <FloatCheckList float={float} decisions={decisions} onChange={setDecisions} note={note} onNoteChange={setNote} />;
}

test('the float check: the bills, "Están todos", an absent bill asks what happened', () => {
  render(<FloatHarness />);
  expect(screen.getByText('El cierre anterior dejó $120 + €50 de fondo')).toBeTruthy();
  expect(screen.getByText('Cierre del 16/12/2026, 07:30 p. m.')).toBeTruthy();
  expect(screen.getByRole('group', { name: '$20 sin serial · 1' })).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Están todos' }));
  expect(floatState.decisions).toEqual({ f1: 'esta', f2: 'esta', f3: 'esta' });
  expect(screen.queryByLabelText('Qué pasó con los billetes que faltan')).toBeNull();

  fireEvent.click(within(screen.getByRole('group', { name: '€50 EU5' })).getByRole('button', { name: 'No está' }));
  expect(floatHandoverProblems(float, floatState.decisions, floatState.note)).toEqual(['Escriba en «Qué pasó con los billetes que faltan» por qué no están.']);
  const note = screen.getByLabelText('Qué pasó con los billetes que faltan');
  expect(note.getAttribute('placeholder')).toBe('Ej. el encargado los pasó a la caja fuerte');
  fireEvent.change(note, { target: { value: 'Lo llevó el encargado' } });
  expect(floatHandoverProblems(float, floatState.decisions, floatState.note)).toEqual([]);
});

const candidatos: CloseCandidate[] = [
  { id: 'a', currency: 'USD', denomination: 20, serial: 'A1', provisional: false },
  { id: 'b', currency: 'USD', denomination: 20, serial: 'B2', provisional: false },
];
let closeState: CloseChooserState = EMPTY_CLOSE_CHOICE;

function CloseHarness({ contados }: { contados: CountedBills }) {
  const [state, setState] = useState<CloseChooserState>(EMPTY_CLOSE_CHOICE);
  closeState = state;
  return <CloseBillChooser candidatos={candidatos} contados={contados} state={state} onChange={setState} />;
}

test('3 × $20 counted against 2: "Todo queda de fondo" keeps all three, the one without record included', () => {
  render(<CloseHarness contados={{ USD: { 20: '3' } }} />);
  expect(screen.getByText('Falta decir qué pasa con 2 billetes de $20.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Todo queda de fondo' }));
  expect(screen.queryByRole('alert')).toBeNull();
  expect(screen.getByText('Queda de fondo: $60')).toBeTruthy();
  expect(screen.getByText('A la caja fuerte: 0')).toBeTruthy();
  const view = closeChooserView(candidatos, { USD: { 20: '3' } }, closeState);
  expect(closeBillRows(view.groups, view.decididos, { cashSessionId: 's1', terminalId: 't1' }).map((r) => [r.reason, r.destination ?? null])).toEqual([
    ['close', 'fondo'], ['close', 'fondo'], ['found', null], ['close', 'fondo'],
  ]);
});

test('bill by bill: one absent, the others to the safe; the bill without record asks where it goes', async () => {
  render(<CloseHarness contados={{ USD: { 20: '2' } }} />);
  fireEvent.click(screen.getByRole('button', { name: 'Billete por billete' }));
  const dialog = screen.getByRole('dialog', { name: '¿Qué pasa con cada billete?' });
  expect(within(dialog).getByText('$20 · contó 2 · en la gaveta 2')).toBeTruthy();
  fireEvent.click(within(within(dialog).getByRole('group', { name: 'A1' })).getByRole('button', { name: 'No está' }));
  fireEvent.click(within(within(dialog).getByRole('group', { name: 'B2' })).getByRole('button', { name: 'Caja fuerte' }));
  expect(within(dialog).getByText('$20 · contó 2 · en la gaveta 2 · sin registro 1')).toBeTruthy();
  expect(within(dialog).getByText('Contó 1 billete que no tiene entrada registrada')).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Listo' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(screen.getByText('Diga adónde va el billete de $20 que contó sin registro.')).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'Billete por billete' }));
  fireEvent.change(screen.getByLabelText('Buscar por serial'), { target: { value: 'b2' } });
  const again = screen.getByRole('dialog');
  expect(within(again).queryByRole('group', { name: 'A1' })).toBeNull();
  fireEvent.click(within(within(again).getByRole('group', { name: 'sin registro' })).getByRole('button', { name: 'Caja fuerte' }));
  expect(screen.getByText('A la caja fuerte: $40')).toBeTruthy();
  expect(closeChooserView(candidatos, { USD: { 20: '2' } }, closeState).problems).toEqual([]);
});
