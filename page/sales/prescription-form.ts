// The prescription form's rules, pure: its fields, what each requires and checks, when
// it is complete, the expiry it previews and the request it makes. The dialog only draws.
import {
  checkIdentityDocument, checkMpps, checkPersonName, checkPrescriptionNumber, checkQuantity, type FieldCheck,
} from '../model/field-checks';
import { todayInCaracas } from '../model/caracas-date';
import { formatDate } from '../model/formats';
import { PRESCRIPTION_VALIDITY_DAYS, type NewPrescriptionRequest } from './prescriptions';

export interface CaptureMedicine {
  productId: string;
  name: string;
  isControlled: boolean;
  quantity: number;
  posology: string;
}

export interface PrescriptionFormValues {
  doctorName: string;
  doctorIdNumber: string;
  doctorMpps: string;
  /** Set when the physician was chosen from the till's list; typing the name by hand forgets it. */
  prescriberId: string | null;
  prescriptionNumber: string;
  patientName: string;
  patientDocument: string;
  /** Dispense mode. */
  authorizedQty: string;
  posology: string;
  /** Capture mode: YYYY-MM-DD. */
  issuedDate: string;
  medicines: CaptureMedicine[];
}

export type FormField = 'doctorName' | 'doctorIdNumber' | 'doctorMpps' | 'prescriptionNumber' | 'patientName' | 'patientDocument'
  | 'authorizedQty' | 'issuedDate';

export interface FormContext {
  captureMode: boolean;
  /** The product asked for is controlled (dispense mode). */
  isControlled: boolean;
  requestedQty: number;
  /** YYYY-MM-DD, local. */
  today: string;
}

export const REQUIRED_TEXT = 'Obligatorio.';
export const FUTURE_DATE_TEXT = 'La fecha no puede ser futura.';
export const MPPS_REQUIRED_HINT = 'Obligatorio: sin MPPS el médico no puede prescribir controlados';
export const NUMBER_REQUIRED_HINT = 'Obligatorio en un controlado. No se repite para el mismo médico.';

/** Today at the counter, YYYY-MM-DD: the Caracas calendar date, whatever the machine's time zone. */
export function counterToday(at: Date = new Date()): string {
  return todayInCaracas(at);
}

export function emptyForm(requestedQty: number, today: string): PrescriptionFormValues {
  return {
    doctorName: '', doctorIdNumber: '', doctorMpps: '', prescriberId: null, prescriptionNumber: '', patientName: '', patientDocument: '',
    authorizedQty: String(Math.max(1, Math.ceil(requestedQty))), posology: '', issuedDate: today, medicines: [],
  };
}

/** Capture mode: controlled when any listed medicine is. */
export const formControlled = (v: PrescriptionFormValues, ctx: FormContext): boolean =>
  (ctx.captureMode ? v.medicines.some((m) => m.isControlled) : ctx.isControlled);

/** The fields that must not be left empty. */
export function requiredFields(v: PrescriptionFormValues, ctx: FormContext): FormField[] {
  const fields: FormField[] = ['doctorName'];
  if (formControlled(v, ctx)) fields.push('doctorMpps', 'prescriptionNumber', 'patientName', 'patientDocument');
  fields.push(ctx.captureMode ? 'issuedDate' : 'authorizedQty');
  return fields;
}

const VALID_DATE = /^\d{4}-\d{2}-\d{2}$/;

function checkOf(field: FormField, v: PrescriptionFormValues, ctx: FormContext): FieldCheck {
  switch (field) {
    case 'doctorName': return checkPersonName(v.doctorName, 'El nombre del médico');
    case 'doctorIdNumber': return checkIdentityDocument(v.doctorIdNumber);
    case 'doctorMpps': return checkMpps(v.doctorMpps);
    case 'prescriptionNumber': return checkPrescriptionNumber(v.prescriptionNumber);
    case 'patientName': return checkPersonName(v.patientName, 'El nombre del paciente');
    case 'patientDocument': return checkIdentityDocument(v.patientDocument, 'El paciente');
    case 'authorizedQty': return ctx.captureMode ? { valid: true } : checkQuantity(v.authorizedQty, ctx.requestedQty);
    case 'issuedDate':
      if (!ctx.captureMode || v.issuedDate === '') return { valid: true };
      if (!VALID_DATE.test(v.issuedDate)) return { valid: false, reason: 'Escriba una fecha válida.' };
      return v.issuedDate > ctx.today ? { valid: false, reason: FUTURE_DATE_TEXT } : { valid: true };
  }
}

const FIELDS: FormField[] = ['doctorName', 'doctorIdNumber', 'doctorMpps', 'prescriptionNumber', 'patientName', 'patientDocument', 'authorizedQty', 'issuedDate'];

/** Every field's error: empty and required, else its check's reason. */
export function formErrors(v: PrescriptionFormValues, ctx: FormContext): Partial<Record<FormField, string>> {
  const required = new Set(requiredFields(v, ctx));
  const errors: Partial<Record<FormField, string>> = {};
  for (const field of FIELDS) {
    const value = v[field];
    if (required.has(field) && value.trim() === '') {
      errors[field] = REQUIRED_TEXT;
      continue;
    }
    const check = checkOf(field, v, ctx);
    if (!check.valid) errors[field] = check.reason;
  }
  return errors;
}

export function isFormComplete(v: PrescriptionFormValues, ctx: FormContext): boolean {
  if (Object.keys(formErrors(v, ctx)).length > 0) return false;
  return !ctx.captureMode || v.medicines.length > 0;
}

/** A quantity left in the field becomes a whole number ("2,4" → "3"); anything else stays as typed. */
export function wholeQuantity(text: string): string {
  const n = Number(text.trim().replace(',', '.'));
  return text.trim() !== '' && Number.isFinite(n) && n > 0 ? String(Math.ceil(n)) : text;
}

/** The chosen date at 12:00 local time, as ISO time; null for an unreadable date. */
export function captureIssuedAt(date: string): string | null {
  if (!VALID_DATE.test(date)) return null;
  const [y, m, d] = date.split('-').map(Number) as [number, number, number];
  const at = new Date(y, m - 1, d, 12, 0, 0, 0);
  return Number.isNaN(at.getTime()) ? null : at.toISOString();
}

/** Capture mode's "Vence" and the hint under it. */
export function expiryPreview(v: PrescriptionFormValues): { date: string; hint: string } {
  const { conControlado: purple, normal } = PRESCRIPTION_VALIDITY_DAYS;
  const controlled = v.medicines.some((m) => m.isControlled);
  const hint = v.medicines.length === 0 ? `${normal} días, o ${purple} si lleva un controlado`
    : controlled ? `${purple} días · récipe morado` : `${normal} días`;
  if (!VALID_DATE.test(v.issuedDate) || v.medicines.length === 0) return { date: '—', hint };
  // Calendar arithmetic on the chosen date, so the machine's zone cannot shift the day shown.
  const [y, m, d] = v.issuedDate.split('-').map(Number) as [number, number, number];
  const expiry = new Date(Date.UTC(y, m - 1, d + (controlled ? purple : normal)));
  return { date: formatDate(expiry.toISOString().slice(0, 10)), hint };
}

const given = (text: string): string | undefined => (text.trim() === '' ? undefined : text.trim());

/** The request `createPrescription` takes: trimmed fields, empty ones left out. */
export function buildPrescriptionRequest(
  v: PrescriptionFormValues, ctx: FormContext, target: { customerId: string; productId: string | null; now?: Date },
): NewPrescriptionRequest {
  const issuedAt = ctx.captureMode ? captureIssuedAt(v.issuedDate) ?? (target.now ?? new Date()).toISOString() : (target.now ?? new Date()).toISOString();
  const items = ctx.captureMode
    ? v.medicines.map((m) => ({ productId: m.productId, quantityPrescribed: m.quantity, ...(given(m.posology) ? { posology: given(m.posology) } : {}) }))
    : [{ productId: target.productId ?? '', quantityPrescribed: Number(wholeQuantity(v.authorizedQty)), ...(given(v.posology) ? { posology: given(v.posology) } : {}) }];
  const optional = {
    doctorIdNumber: given(v.doctorIdNumber), doctorMpps: given(v.doctorMpps), prescriberId: v.prescriberId ?? undefined,
    prescriptionNumber: given(v.prescriptionNumber), patientName: given(v.patientName), patientDocument: given(v.patientDocument),
  };
  return {
    customerId: target.customerId,
    doctorName: v.doctorName.trim(),
    ...Object.fromEntries(Object.entries(optional).filter(([, value]) => value !== undefined)),
    issuedAt,
    conControlado: formControlled(v, ctx),
    items,
  };
}

/** The patient's name and document from the customer's record, each only when it passes its check. */
export function patientPrefill(row: { full_name: string; doc_type: string | null; document: string | null } | null, fallbackName?: string | null): {
  patientName?: string; patientDocument?: string;
} {
  const name = row?.full_name?.trim() || fallbackName?.trim() || '';
  const document = row?.document ? `${row.doc_type || 'V'}-${row.document}` : '';
  const out: { patientName?: string; patientDocument?: string } = {};
  if (name && checkPersonName(name).valid) out.patientName = name;
  if (document && checkIdentityDocument(document).valid) out.patientDocument = document;
  return out;
}
