// The counter's field checks, shared by the customer form and the prescription dialog.
// Each answers valid or a Spanish reason; an empty field is valid here, because
// whether a field is required is the form's business, not the check's.
export type FieldCheck = { valid: true } | { valid: false; reason: string };

const VALID: FieldCheck = { valid: true };
const invalid = (reason: string): FieldCheck => ({ valid: false, reason });

const LETTER = "A-Za-zÁÉÍÓÚáéíóúÜüÑñ";
const PERSON_NAME = new RegExp(`^[${LETTER}][${LETTER}'. -]*$`);

/** A person's name: 3 to 120 characters, no digits, a letter first, then letters and ' . - or blanks. */
export function checkPersonName(text: string, label = 'El nombre'): FieldCheck {
  const name = text.trim();
  if (name === '') return VALID;
  if (name.length < 3) return invalid(`${label} necesita al menos 3 letras.`);
  if (name.length > 120) return invalid(`${label} es demasiado largo.`);
  if (/\d/.test(name)) return invalid(`${label} no lleva números.`);
  if (!PERSON_NAME.test(name)) return invalid(`${label} tiene caracteres que no corresponden.`);
  return VALID;
}

/** Upper case without blanks, dots and hyphens: how documents and MPPS numbers are compared. */
const compact = (text: string): string => text.toUpperCase().replace(/[\s.-]/g, '');

/** A person's identity document: V or E (5 to 9 digits, V when no letter) or a passport P (5 to 15). */
export function checkIdentityDocument(text: string, label = 'El médico'): FieldCheck {
  const doc = compact(text);
  if (doc === '') return VALID;
  const match = /^([VEPJG])?(\d+)$/.exec(doc);
  if (!match) return invalid('Use el formato V-12345678 (solo letra y números).');
  const [, letter = 'V', digits = ''] = match;
  if (letter === 'J' || letter === 'G') return invalid(`Ese es un RIF de empresa. ${label} se identifica con su cédula (V/E).`);
  if (letter === 'P') return digits.length >= 5 && digits.length <= 15 ? VALID : invalid('Pasaporte inválido.');
  return digits.length >= 5 && digits.length <= 9 ? VALID : invalid('La cédula debe tener entre 5 y 9 dígitos.');
}

/** The MPPS registration as stored: "mpps-12.345" → "12345". */
export function normalizeMpps(text: string): string {
  return compact(text).replace(/^MPPS/, '');
}

/** A doctor's MPPS registration: 3 to 8 digits, written with or without "MPPS". */
export function checkMpps(text: string): FieldCheck {
  if (text.trim() === '') return VALID;
  const digits = normalizeMpps(text);
  if (!/^\d+$/.test(digits)) return invalid('El MPPS es numérico (ej. MPPS-12345).');
  if (digits.length < 3 || digits.length > 8) return invalid('El MPPS tiene entre 3 y 8 dígitos.');
  return VALID;
}

/** A prescription's number as printed on it: up to 20 letters, digits and hyphens. */
export function checkPrescriptionNumber(text: string, label = 'El número del récipe'): FieldCheck {
  const number = text.trim();
  if (number === '') return VALID;
  if (number.length > 20) return invalid(`${label} es demasiado largo.`);
  if (!/^[A-Za-z0-9-]+$/.test(number)) return invalid(`${label} solo admite letras, números y guiones.`);
  return VALID;
}

/** A Venezuelan phone: 0414-1234567 (11 digits from 0) or with the country code, 58 and 10 digits. */
export function checkPhone(text: string): FieldCheck {
  const digits = text.replace(/[\s().+-]/g, '');
  if (digits === '') return VALID;
  if (!/^\d+$/.test(digits)) return invalid('El teléfono solo lleva números.');
  if (digits.startsWith('58')) return digits.length === 12 ? VALID : invalid('Con el código de país son 12 dígitos (58 + 10).');
  return digits.length === 11 && digits.startsWith('0') ? VALID : invalid('Son 11 dígitos empezando por 0 (ej. 0414-1234567).');
}

/** An e-mail address: no blanks, something@domain.tld, at most 120 characters. */
export function checkEmail(text: string): FieldCheck {
  const email = text.trim();
  if (email === '') return VALID;
  if (/\s/.test(email)) return invalid('El correo no lleva espacios.');
  if (!/^[^@]+@[^@]+\.[^@.]+$/.test(email) || email.includes('@.') || email.includes('..')) {
    return invalid('Falta el @ o el dominio (nombre@correo.com).');
  }
  if (email.length > 120) return invalid('El correo es demasiado largo.');
  return VALID;
}

/** A quantity of whole units between `min` and `max`; "1,5" reads as one and a half. */
export function checkQuantity(text: string, min: number, max = 9999): FieldCheck {
  const typed = text.trim();
  if (typed === '') return VALID;
  const value = Number(typed.replace(',', '.'));
  if (!Number.isFinite(value)) return invalid('Escriba una cantidad.');
  if (!Number.isInteger(value)) return invalid('La cantidad va en unidades enteras.');
  if (value < min) return invalid(`La cantidad no puede ser menor que ${min}.`);
  if (value > max) return invalid(`La cantidad no puede pasar de ${max}.`);
  return VALID;
}
