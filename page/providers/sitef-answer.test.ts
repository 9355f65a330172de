// The agent's answers as the page reads them: approval, the cashier's messages, the
// fields picked from the answer's own key order, and the batch totals on a voucher.
import { describe, expect, test } from 'vitest';
import { classify, cleanDetail, cutText, informational, parseBatchTotals, toResult } from './sitef-answer';
import type { TerminalResult } from './types';

const FALLBACK = 'El punto de venta no informó el resultado del cobro.';

describe('toResult', () => {
  test.each([
    { name: 'approved text, code 00', answer: { codigo: '00', resultado: 'TRANSACCION APROBADA' }, approved: true, outcome: 'approved' },
    { name: 'approved text, numeric code 0', answer: { codigo: 0, resultado: 'APROBADA' }, approved: true, outcome: 'approved' },
    { name: 'approved text, no code', answer: { resultado: 'Autorizada' }, approved: true, outcome: 'approved' },
    { name: 'approval word only on the voucher', answer: { ticket: 'VENTA\nAPROBADA\n' }, approved: true, outcome: 'approved' },
    { name: 'approved text, code 05', answer: { codigo: '05', resultado: 'TRANSACCION APROBADA' }, approved: false, outcome: 'unknown' },
    { name: 'non-numeric code', answer: { codigo: 'A1', resultado: 'APROBADA' }, approved: false, outcome: 'unknown' },
    { name: 'print error vetoes', answer: { codigo: '0', resultado: 'Aprobada con error de impresión' }, approved: false, outcome: 'unknown' },
    { name: 'rechazada vetoes', answer: { resultado: 'Aprobada? Rechazada' }, approved: false, outcome: 'rejected' },
    { name: 'cancelada vetoes', answer: { resultado: 'autorizada y cancelada' }, approved: false, outcome: 'unknown' },
    { name: 'NO AUTORIZADA, empty code', answer: { codigo: '', resultado: 'NO AUTORIZADA' }, approved: false, outcome: 'rejected' },
    { name: 'NO APROBADA, empty code', answer: { codigo: '', resultado: 'NO APROBADA' }, approved: false, outcome: 'rejected' },
    { name: 'NEGADA on an approved-looking voucher', answer: { resultado: 'NEGADA', ticket: 'APROBADA' }, approved: false, outcome: 'rejected' },
    { name: 'NEGADA 116', answer: { codigo: '116', resultado: 'NEGADA 116' }, approved: false, outcome: 'rejected' },
  ])('$name', ({ answer, approved, outcome }) => {
    const result = toResult(answer, FALLBACK);
    expect({ approved: result.approved, outcome: result.outcome }).toEqual({ approved, outcome });
    if (approved) expect(result.message).toBe('Cobro aprobado.');
  });

  test('a refusal the bank words as NO APROBADA tells the cashier the bank said no', () => {
    const result = toResult({ codigo: '', resultado: 'NO APROBADA' }, FALLBACK);
    expect(result.message).toBe(
      'El banco negó la operación (NO APROBADA). El cliente puede intentar con otra tarjeta o consultar con su banco.',
    );
  });

  test.each([
    { name: 'null', answer: null },
    { name: 'a number', answer: 42 },
    { name: 'a text', answer: 'APROBADA' },
    { name: 'a list', answer: [{ resultado: 'APROBADA' }] },
  ])('an answer that is $name is unknown with the fallback and kept raw', ({ answer }) => {
    expect(toResult(answer, FALLBACK)).toEqual({ approved: false, outcome: 'unknown', message: FALLBACK, raw: answer });
  });

  test('an object with nothing readable is unknown with the fallback', () => {
    const answer = { _nonJson: '<html>502</html>', _httpStatus: 502 };
    expect(toResult(answer, FALLBACK)).toMatchObject({ approved: false, outcome: 'unknown', message: FALLBACK, raw: answer, detail: null, code: null });
  });

  test('of two keys that lower-case the same, the later value wins', () => {
    expect(toResult({ Codigo: '05', codigo: '00', resultado: 'APROBADA' }, FALLBACK)).toMatchObject({ approved: true, code: '00' });
    expect(toResult({ codigo: '00', Codigo: '05', resultado: 'APROBADA' }, FALLBACK)).toMatchObject({ approved: false, code: '05' });
  });

  test.each([
    { answer: { mensaje: 'SEGUNDO', resultado: 'PRIMERO' }, detail: 'SEGUNDO' },
    { answer: { resultado: 'PRIMERO', mensaje: 'SEGUNDO' }, detail: 'PRIMERO' },
    { answer: { resultado: '', mensaje: 'SEGUNDO' }, detail: 'SEGUNDO' },
    { answer: { resultado: null, Description: 'TERCERO' }, detail: 'TERCERO' },
  ])('the answer\'s key order picks the text: $answer', ({ answer, detail }) => {
    expect(toResult(answer, FALLBACK).detail).toBe(detail);
  });

  test('an approved charge carries every field the agent sent', () => {
    const answer = {
      codigo: '0',
      Resultado: 'TRANSACCION APROBADA',
      NroPerac: 123456,
      NrAutor: '004321',
      Lote: '12',
      NumeroTarjeta: '4111 1111 1111 1234',
      TipoTarjeta: 'Tipo: VISA DEBITO',
      BancoTarjeta: 'Banco Uno',
      BancoAdquiriente: 'Banco Dos',
      TipoTrx: 'VENTA',
      Ticket: 'COMPROBANTE\nAPROBADA',
    };
    expect(toResult(answer, FALLBACK)).toEqual({
      approved: true,
      outcome: 'approved',
      message: 'Cobro aprobado.',
      detail: 'TRANSACCION APROBADA',
      code: '0',
      reference: '123456',
      authCode: '004321',
      cardLast4: '1234',
      cardBrand: 'VISA DEBITO',
      batch: '12',
      voucher: 'COMPROBANTE\nAPROBADA',
      cardBank: 'Banco Uno',
      acquirerBank: 'Banco Dos',
      txType: 'VENTA',
      batchTotals: null,
      raw: answer,
    });
  });

  test.each([
    { pan: '4111 1111 1111 1234', last4: '1234' },
    { pan: '************9876', last4: '9876' },
    { pan: '4111-XXXX', last4: null },
    { pan: '12', last4: null },
  ])('card number $pan gives last four $last4', ({ pan, last4 }) => {
    expect(toResult({ pan }, FALLBACK).cardLast4).toBe(last4);
  });

  test.each([
    { brand: 'Marca: VISA DEBITO', name: 'VISA DEBITO' },
    { brand: 'a:b: MAESTRO ', name: 'MAESTRO' },
    { brand: ' MASTERCARD ', name: 'MASTERCARD' },
    { brand: 'Tipo:  ', name: 'Tipo:  ' },
  ])('brand $brand reads $name', ({ brand, name }) => {
    expect(toResult({ marca: brand }, FALLBACK).cardBrand).toBe(name);
  });

  test('the detail falls back to the voucher, without a leading copy of the code', () => {
    expect(toResult({ codigo: '51', ticket: '51   SIN  FONDOS' }, FALLBACK)).toMatchObject({
      detail: 'SIN FONDOS',
      outcome: 'rejected',
      message: 'Fondos insuficientes en la cuenta del cliente.',
    });
  });

  test('a close voucher gives its totals', () => {
    const result = toResult({ codigo: '0', resultado: 'CIERRE APROBADO', ticket: 'Total TDC+TDD Bs 1.234,56' }, FALLBACK);
    expect(result.batchTotals?.totalBs).toBe(1234.56);
  });
});

const LONG = `ALGO RARO ${'X'.repeat(200)}`;

describe('classify', () => {
  test.each([
    { text: '', code: null, outcome: 'unknown', message: 'El punto de venta no informó el resultado.' },
    { text: '  \n ', code: null, outcome: 'unknown', message: 'El punto de venta no informó el resultado.' },
    { text: 'TIEMPO EXCEDIDO', code: null, outcome: 'timeout', message: /^La operación no se completó a tiempo y NO se cobró\./ },
    { text: 'Operación Anulada', code: null, outcome: 'cancelled', message: 'El cliente canceló la operación desde el pinpad. No se cobró nada.' },
    { text: 'CLAVE INVÁLIDA', code: '55', outcome: 'rejected', message: 'Clave incorrecta. Pida al cliente que la introduzca de nuevo.' },
    { text: 'NEGADA 116', code: '116', outcome: 'rejected', message: 'Fondos insuficientes en la cuenta del cliente.' },
    { text: 'Tarjeta expirada', code: null, outcome: 'rejected', message: 'La tarjeta está vencida.' },
    { text: 'NEGADA   190', code: null, outcome: 'rejected', message: /^El banco no reconoció los datos del titular\./ },
    { text: 'VALIDE SU CONEXIÓN', code: null, outcome: 'terminal_error', message: /^El punto de venta no llega a SiTef\./ },
    { text: 'ERROR PINPAD', code: null, outcome: 'terminal_error', message: /^El pinpad no responde\./ },
    { text: 'Terminal no Registrado', code: null, outcome: 'terminal_error', message: /^Esta terminal no está afiliada a esa red/ },
    { text: 'DOCUMENTO INCORRECTO', code: null, outcome: 'rejected', message: /^No se encontró esa transacción en el lote abierto\./ },
    { text: 'TRANSACCION FALLIDA', code: null, outcome: 'rejected', message: /^El procesador del banco falló al autorizar\./ },
    { text: 'LOTE VACÍO', code: null, outcome: 'rejected', message: 'No hay transacciones en el lote.' },
    { text: 'ERROR CIERRE DE LOTE', code: null, outcome: 'terminal_error', message: /^El equipo no pudo completar el cierre con el adquirente\./ },
    { text: 'SIN COMPROBANTE', code: null, outcome: 'rejected', message: 'No hay ningún comprobante para reimprimir.' },
    { text: 'CÉDULA INVÁLIDA', code: null, outcome: 'bad_request', message: 'La cédula del cliente no es válida para el punto de venta.' },
    { text: 'Todos los campos son requeridos', code: null, outcome: 'bad_request', message: 'El punto de venta rechazó el cobro por datos incompletos.' },
    { text: 'VALIDE EL TIPO DE CUENTA', code: null, outcome: 'bad_request', message: 'El tipo de cuenta enviado no es válido.' },
    { text: 'MONTO NO AUTORIZADO', code: '5173999', outcome: 'bad_request', message: 'El monto enviado al punto de venta no es válido.' },
    { text: 'MONTO NO AUTORIZADO', code: '05', outcome: 'rejected', message: /^El banco no autorizó el monto\./ },
    { text: 'MONTO NO AUTORIZADO', code: ' 5173999', outcome: 'rejected', message: /^El banco no autorizó el monto\./ },
    { text: 'Operación Rechazada', code: null, outcome: 'rejected', message: 'El banco negó la operación (Operación Rechazada). El cliente puede intentar con otra tarjeta o consultar con su banco.' },
    { text: 'DENEGADA', code: null, outcome: 'rejected', message: /^El banco negó la operación \(DENEGADA\)/ },
    { text: 'NO AUTORIZADA', code: null, outcome: 'rejected', message: /^El banco negó la operación \(NO AUTORIZADA\)/ },
    { text: 'NO APROBADA', code: null, outcome: 'rejected', message: /^El banco negó la operación \(NO APROBADA\)/ },
    { text: 'SERVIDOR OCUPADO', code: null, outcome: 'unknown', message: 'El punto de venta respondió: SERVIDOR OCUPADO' },
  ])('$text ($code) is $outcome', ({ text, code, outcome, message }) => {
    const verdict = classify(text, code);
    expect(verdict.outcome).toBe(outcome);
    if (typeof message === 'string') expect(verdict.message).toBe(message);
    else expect(verdict.message).toMatch(message);
  });

  test('an earlier row wins when two match: a time-out on the pin pad is a time-out', () => {
    expect(classify('PINPAD TIMEOUT').outcome).toBe('timeout');
  });

  test('a long text of no row is shown cut to 160 characters and "…"', () => {
    const { message } = classify(LONG);
    const shown = message.slice('El punto de venta respondió: '.length);
    expect(Array.from(shown)).toHaveLength(161);
    expect(shown.endsWith('…')).toBe(true);
    expect(LONG.startsWith(shown.slice(0, -1))).toBe(true);
  });

  test('a long refusal is cut to 80 characters inside the message', () => {
    const text = `RECHAZADA ${'Y'.repeat(100)}`;
    expect(classify(text).message).toBe(
      `El banco negó la operación (${text.slice(0, 80)}…). El cliente puede intentar con otra tarjeta o consultar con su banco.`,
    );
  });
});

describe('cutText', () => {
  test.each([
    { text: 'abc', n: 3, cut: 'abc' },
    { text: 'abcd', n: 3, cut: 'abc…' },
    { text: 'ab  cd', n: 4, cut: 'ab…' },
  ])('$text to $n is $cut', ({ text, n, cut }) => expect(cutText(text, n)).toBe(cut));
});

describe('cleanDetail', () => {
  test.each([
    { text: '', code: null, detail: null },
    { text: null, code: null, detail: null },
    { text: '   ', code: null, detail: null },
    { text: ' NEGADA\n\t116 ', code: null, detail: 'NEGADA 116' },
    { text: '05 DENEGADA', code: '05', detail: 'DENEGADA' },
    { text: '05DENEGADA', code: '05', detail: '05DENEGADA' },
    { text: 'X 05 DENEGADA', code: '05', detail: 'X 05 DENEGADA' },
    { text: '1.5 RARO', code: '1.5', detail: 'RARO' },
    { text: '105 RARO', code: '1.5', detail: '105 RARO' },
    { text: '05 ', code: '05', detail: '05' },
  ])('$text with code $code is $detail', ({ text, code, detail }) => expect(cleanDetail(text, code)).toBe(detail));
});

describe('informational', () => {
  const base: TerminalResult = { approved: false, outcome: 'unknown', message: 'x', detail: 'REPORTE', code: null, voucher: 'REPORTE DEL LOTE' };

  test.each([
    { name: 'a voucher without refusal', result: base, approved: true },
    { name: 'code 00', result: { ...base, code: '00' }, approved: true },
    { name: 'no voucher', result: { ...base, voucher: null }, approved: false },
    { name: 'a code', result: { ...base, code: '12' }, approved: false },
    { name: '"No hay" in the detail', result: { ...base, detail: 'No hay transacciones' }, approved: false },
    { name: '"vacío" in the detail', result: { ...base, detail: 'LOTE VACÍO' }, approved: false },
    { name: '"sin comprobante" in the detail', result: { ...base, detail: 'Sin Comprobante' }, approved: false },
    { name: 'an error in the detail', result: { ...base, detail: 'ERROR PINPAD' }, approved: false },
  ])('$name: approved $approved', ({ result, approved }) => {
    const read = informational(result, 'Comprobante reimpreso.');
    expect(read.approved).toBe(approved);
    if (approved) expect(read).toMatchObject({ outcome: 'approved', message: 'Comprobante reimpreso.' });
    else expect(read).toBe(result);
  });

  test('an approved result only takes the message', () => {
    const approved: TerminalResult = { ...base, approved: true, outcome: 'approved', message: 'Cobro aprobado.' };
    expect(informational(approved, 'Reporte del lote (Platco).')).toEqual({ ...approved, message: 'Reporte del lote (Platco).' });
  });
});

const CLOSE_VOUCHER = [
  '      CIERRE DE LOTE',
  'Terminal    Lote    S/N POS',
  '  00012345  000012  SN998877',
  '',
  '003 TOTAL CREDITO   Bs 1.000,00',
  'Total TDC   Bs 1.000,00',
  '010 TOTAL DEBITO    Bs 234,56',
  'Total TDD   Bs   234,56',
  'Total TDC+TDD   Bs 1.234,56',
  'CODIGO VERIFICADOR: A1B2C3',
].join('\r\n');

describe('parseBatchTotals', () => {
  test('reads every figure of a close voucher', () => {
    expect(parseBatchTotals(CLOSE_VOUCHER)).toEqual({
      terminal: '00012345',
      batch: '000012',
      creditBs: 1000,
      creditCount: 3,
      debitBs: 234.56,
      debitCount: 10,
      totalBs: 1234.56,
      verifierCode: 'A1B2C3',
    });
  });

  test.each([
    { voucher: 'Total TDC+TDD Bs1.234,56', totals: { totalBs: 1234.56, creditBs: null, debitBs: null } },
    { voucher: 'Total TDD Bs 0,00', totals: { debitBs: 0, totalBs: null, terminal: null, batch: null, verifierCode: null } },
    { voucher: 'Total TDC Bs 12.345.678,9', totals: { creditBs: 12345678.9 } },
    { voucher: 'Total TDC Bs ,\nTotal TDD Bs 5', totals: { creditBs: null, debitBs: 5 } },
  ])('$voucher', ({ voucher, totals }) => {
    expect(parseBatchTotals(voucher)).toMatchObject(totals);
  });

  test.each([
    { name: 'empty', voucher: '' },
    { name: 'null', voucher: null },
    { name: 'no totals', voucher: 'Terminal Lote S/N POS\n1 2\nCODIGO VERIFICADOR: X' },
    { name: 'lower-case labels', voucher: 'total tdc bs 1,00\ntotal tdd bs 2,00' },
    { name: 'amounts that do not parse', voucher: 'Total TDC Bs x\nTotal TDD Bs -' },
  ])('$name gives null', ({ voucher }) => {
    expect(parseBatchTotals(voucher)).toBeNull();
  });
});
