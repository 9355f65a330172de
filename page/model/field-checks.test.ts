import { expect, test } from 'vitest';
import {
  checkEmail,
  checkIdentityDocument,
  checkMpps,
  checkPersonName,
  checkPhone,
  checkPrescriptionNumber,
  checkQuantity,
  normalizeMpps,
} from './field-checks';

const ok = { valid: true };
const no = (reason: string) => ({ valid: false, reason });

test.each([
  { text: '', want: ok },
  { text: 'José Núñez-O\'Brien', want: ok },
  { text: 'Dra. Müller', want: ok },
  { text: 'Al', want: no('El nombre necesita al menos 3 letras.') },
  { text: 'A'.repeat(121), want: no('El nombre es demasiado largo.') },
  { text: 'Ana 2', want: no('El nombre no lleva números.') },
  { text: '-Ana', want: no('El nombre tiene caracteres que no corresponden.') },
  { text: 'Ana@x', want: no('El nombre tiene caracteres que no corresponden.') },
])('checkPersonName("$text")', ({ text, want }) => expect(checkPersonName(text)).toEqual(want));

test('checkPersonName speaks of the field it is given', () =>
  expect(checkPersonName('Jo', 'El paciente')).toEqual(no('El paciente necesita al menos 3 letras.')));

test.each([
  { text: 'V-12.345.678', want: ok },
  { text: 'e 12345', want: ok },
  { text: '1234567', want: ok },
  { text: 'P123456789012345', want: ok },
  { text: 'J-123456789', want: no('Ese es un RIF de empresa. El médico se identifica con su cédula (V/E).') },
  { text: 'G200000001', want: no('Ese es un RIF de empresa. El médico se identifica con su cédula (V/E).') },
  { text: 'P1234', want: no('Pasaporte inválido.') },
  { text: 'V-1234', want: no('La cédula debe tener entre 5 y 9 dígitos.') },
  { text: '1234567890', want: no('La cédula debe tener entre 5 y 9 dígitos.') },
  { text: 'X-123456', want: no('Use el formato V-12345678 (solo letra y números).') },
  { text: 'V12A45', want: no('Use el formato V-12345678 (solo letra y números).') },
])('checkIdentityDocument("$text")', ({ text, want }) => expect(checkIdentityDocument(text)).toEqual(want));

test.each([
  { text: 'mpps-12.345', want: ok, stored: '12345' },
  { text: '123', want: ok, stored: '123' },
  { text: 'MPPS 12', want: no('El MPPS tiene entre 3 y 8 dígitos.'), stored: '12' },
  { text: '123456789', want: no('El MPPS tiene entre 3 y 8 dígitos.'), stored: '123456789' },
  { text: 'MP-123', want: no('El MPPS es numérico (ej. MPPS-12345).'), stored: 'MP123' },
])('checkMpps("$text")', ({ text, want, stored }) => {
  expect(checkMpps(text)).toEqual(want);
  expect(normalizeMpps(text)).toBe(stored);
});

test.each([
  { text: 'RX-2026-001', want: ok },
  { text: 'A'.repeat(21), want: no('El número del récipe es demasiado largo.') },
  { text: 'N° 12', want: no('El número del récipe solo admite letras, números y guiones.') },
])('checkPrescriptionNumber("$text")', ({ text, want }) => expect(checkPrescriptionNumber(text)).toEqual(want));

test.each([
  { text: '0414-1234567', want: ok },
  { text: '+58 (414) 123.4567', want: ok },
  { text: '0414-12345a7', want: no('El teléfono solo lleva números.') },
  { text: '58414123456', want: no('Con el código de país son 12 dígitos (58 + 10).') },
  { text: '4141234567', want: no('Son 11 dígitos empezando por 0 (ej. 0414-1234567).') },
])('checkPhone("$text")', ({ text, want }) => expect(checkPhone(text)).toEqual(want));

test.each([
  { text: 'ana.perez@correo.com.ve', want: ok },
  { text: 'ana perez@correo.com', want: no('El correo no lleva espacios.') },
  { text: 'ana@correo', want: no('Falta el @ o el dominio (nombre@correo.com).') },
  { text: 'correo.com', want: no('Falta el @ o el dominio (nombre@correo.com).') },
  { text: `${'a'.repeat(115)}@b.com`, want: no('El correo es demasiado largo.') },
])('checkEmail("$text")', ({ text, want }) => expect(checkEmail(text)).toEqual(want));

test.each([
  { text: '', min: 1, want: ok },
  { text: '3', min: 2, want: ok },
  { text: 'dos', min: 1, want: no('Escriba una cantidad.') },
  { text: '1,5', min: 1, want: no('La cantidad va en unidades enteras.') },
  { text: '1', min: 2, want: no('La cantidad no puede ser menor que 2.') },
  { text: '10000', min: 1, want: no('La cantidad no puede pasar de 9999.') },
])('checkQuantity("$text", $min)', ({ text, min, want }) => expect(checkQuantity(text, min)).toEqual(want));
