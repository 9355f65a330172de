// The prescription form's rules: what each mode requires and checks, when the form is
// complete, the expiry it previews and the request it makes.
import { describe, expect, test } from 'vitest';
import {
  buildPrescriptionRequest, counterToday, emptyForm, expiryPreview, formErrors, isFormComplete, patientPrefill, wholeQuantity,
  type FormContext, type PrescriptionFormValues,
} from './prescription-form';

const TODAY = '2026-12-17';
const dispense = (isControlled: boolean, requestedQty = 2): FormContext => ({ captureMode: false, isControlled, requestedQty, today: TODAY });
const capture: FormContext = { captureMode: true, isControlled: false, requestedQty: 1, today: TODAY };
const form = (over: Partial<PrescriptionFormValues> = {}): PrescriptionFormValues => ({ ...emptyForm(2, TODAY), ...over });
const complete = form({
  doctorName: 'Ana Pérez', doctorMpps: 'mpps-12.345', prescriptionNumber: 'R-100', patientName: 'María Ugarte', patientDocument: 'V-8456123',
});
const clonazepam = { productId: 'p-clona', name: 'Clonazepam', isControlled: true, quantity: 2, posology: '' };
const losartan = { productId: 'p-losa', name: 'Losartán', isControlled: false, quantity: 30, posology: '1 al día' };

describe('formErrors', () => {
  test.each([
    { name: 'an empty ordinary form asks only the doctor', ctx: dispense(false), values: form(), errors: { doctorName: 'Obligatorio.' } },
    { name: 'an empty controlled form asks MPPS, number and patient too', ctx: dispense(true), values: form(), errors: {
      doctorName: 'Obligatorio.', doctorMpps: 'Obligatorio.', prescriptionNumber: 'Obligatorio.', patientName: 'Obligatorio.', patientDocument: 'Obligatorio.',
    } },
    { name: 'a doctor identified by a company RIF', ctx: dispense(false), values: form({ doctorName: 'Ana Pérez', doctorIdNumber: 'J-123456789' }), errors: {
      doctorIdNumber: 'Ese es un RIF de empresa. El médico se identifica con su cédula (V/E).',
    } },
    { name: 'field checks with their labels', ctx: dispense(false), values: form({ doctorName: 'Dr 5', patientName: 'Al', prescriptionNumber: 'R 100', doctorMpps: 'ab' }), errors: {
      doctorName: 'El nombre del médico no lleva números.', patientName: 'El nombre del paciente necesita al menos 3 letras.',
      prescriptionNumber: 'El número del récipe solo admite letras, números y guiones.', doctorMpps: 'El MPPS es numérico (ej. MPPS-12345).',
    } },
    { name: 'an authorised quantity below the request', ctx: dispense(false, 2), values: form({ doctorName: 'Ana Pérez', authorizedQty: '1' }), errors: {
      authorizedQty: 'La cantidad no puede ser menor que 2.',
    } },
    { name: 'an authorised quantity left empty', ctx: dispense(false), values: form({ doctorName: 'Ana Pérez', authorizedQty: '' }), errors: { authorizedQty: 'Obligatorio.' } },
    { name: 'a complete controlled form (MPPS written mpps-12.345)', ctx: dispense(true), values: complete, errors: {} },
    { name: 'capture: a date in the future', ctx: capture, values: form({ doctorName: 'Ana Pérez', issuedDate: '2026-12-18' }), errors: { issuedDate: 'La fecha no puede ser futura.' } },
    { name: 'capture: a controlled medicine makes MPPS and number required', ctx: capture, values: form({ doctorName: 'Ana Pérez', medicines: [clonazepam],
      patientName: 'María Ugarte', patientDocument: 'V-8456123' }), errors: { doctorMpps: 'Obligatorio.', prescriptionNumber: 'Obligatorio.' } },
  ])('$name', ({ ctx, values, errors }) => expect(formErrors(values, ctx)).toEqual(errors));
});

test.each([
  { name: 'dispense, complete', ctx: dispense(true), values: complete, done: true },
  { name: 'capture without medicines', ctx: capture, values: form({ doctorName: 'Ana Pérez' }), done: false },
  { name: 'capture with an ordinary medicine', ctx: capture, values: form({ doctorName: 'Ana Pérez', medicines: [losartan] }), done: true },
])('isFormComplete: $name → $done', ({ ctx, values, done }) => expect(isFormComplete(values, ctx)).toBe(done));

test.each([
  { medicines: [], date: '—', hint: '30 días, o 5 si lleva un controlado' },
  { medicines: [losartan], date: '16/01/2027', hint: '30 días' },
  { medicines: [losartan, clonazepam], date: '22/12/2026', hint: '5 días · récipe morado' },
])('expiryPreview with $hint', ({ medicines, date, hint }) => expect(expiryPreview(form({ medicines }))).toEqual({ date, hint }));

test.each([['2,4', '3'], ['2', '2'], ['abc', 'abc'], ['', '']])('wholeQuantity(%j) = %j', (typed, whole) => expect(wholeQuantity(typed)).toBe(whole));

test('the dispense request: trimmed fields, empty ones left out, the product with the authorised quantity', () => {
  const values = { ...complete, doctorName: ' Ana Pérez ', doctorIdNumber: '  ', authorizedQty: '3', posology: ' 1 en la noche ', prescriberId: 'm-1' };
  const now = new Date('2026-12-17T15:00:00.000Z');
  expect(buildPrescriptionRequest(values, dispense(true), { customerId: 'c-1', productId: 'p-clona', now })).toEqual({
    customerId: 'c-1', doctorName: 'Ana Pérez', doctorMpps: 'mpps-12.345', prescriberId: 'm-1', prescriptionNumber: 'R-100',
    patientName: 'María Ugarte', patientDocument: 'V-8456123', issuedAt: now.toISOString(), conControlado: true,
    items: [{ productId: 'p-clona', quantityPrescribed: 3, posology: '1 en la noche' }],
  });
});

test('the capture request: the chosen date at noon local time and the listed medicines', () => {
  const values = form({ doctorName: 'Ana Pérez', issuedDate: '2026-12-10', medicines: [losartan] });
  const request = buildPrescriptionRequest(values, capture, { customerId: 'c-1', productId: null });
  expect(request).toMatchObject({ conControlado: false, items: [{ productId: 'p-losa', quantityPrescribed: 30, posology: '1 al día' }] });
  const issued = new Date(request.issuedAt);
  expect([issued.getFullYear(), issued.getMonth() + 1, issued.getDate(), issued.getHours()]).toEqual([2026, 12, 10, 12]);
});

test.each([
  { row: { full_name: 'María Ugarte', doc_type: 'V', document: '8456123' }, want: { patientName: 'María Ugarte', patientDocument: 'V-8456123' } },
  { row: { full_name: 'Clínica Los Samanes, C.A.', doc_type: 'J', document: '305678910' }, want: {} },
  { row: { full_name: 'Luis Marcano', doc_type: null, document: '84123456' }, want: { patientName: 'Luis Marcano', patientDocument: 'V-84123456' } },
])('patientPrefill of $row.full_name', ({ row, want }) => expect(patientPrefill(row)).toEqual(want));

test.each([
  { at: '2026-12-18T01:05:00Z', today: '2026-12-17' }, // 21:05 of the 17th in Caracas
  { at: '2026-12-18T04:00:00Z', today: '2026-12-18' }, // midnight in Caracas
])("today at the counter is Caracas's date: $at → $today", ({ at, today }) =>
  expect(counterToday(new Date(at))).toBe(today));
