// The Spanish text of a failure: field-error codes, free texts, generic server
// words never shown, texts by status.
import { describe, expect, test } from 'vitest';
import { messageFromResponse } from './messages';

describe('messageFromResponse', () => {
  test.each([
    { name: 'a known code', body: { errors: { email: 'userNotFound' } }, status: 422, text: 'Usuario no encontrado' },
    { name: 'two free texts', body: { errors: { a: 'El RIF no es válido', b: 'Falta el teléfono' } }, status: 422, text: 'El RIF no es válido • Falta el teléfono' },
    { name: 'an unknown code', body: { errors: { qty: 'tooLarge' } }, status: 422, text: 'Hay datos inválidos en el formulario' },
    { name: 'an unknown code, status without text', body: { errors: { qty: 'tooLarge' } }, status: 418, text: 'Algo salió mal' },
    { name: 'a code and a free text', body: { errors: { a: 'invalidCredentials', b: 'Otra cosa' } }, status: 422, text: 'Credenciales inválidas • Otra cosa' },
    { name: 'errors without texts falls to the message', body: { errors: { a: 1 }, message: 'Lote vencido' }, status: 422, text: 'Lote vencido' },
    { name: 'errors as a list is ignored', body: { errors: ['x'], message: 'Bad Request' }, status: 400, text: 'Solicitud inválida' },
    { name: 'the server\'s own message', body: { message: 'Ya hay una caja abierta' }, status: 409, text: 'Ya hay una caja abierta' },
    { name: 'a generic message', body: { message: 'Bad Request' }, status: 400, text: 'Solicitud inválida' },
    { name: 'a message that is not text', body: { message: { detail: 'x' } }, status: 500, text: 'Error del servidor. Intente de nuevo más tarde.' },
    { name: 'an empty body, 503', body: undefined, status: 503, text: 'Servicio no disponible temporalmente' },
    { name: 'a 418 without body', body: undefined, status: 418, text: 'Algo salió mal' },
    { name: 'a text body', body: '<html>Bad gateway</html>', status: 502, text: 'Algo salió mal' },
    { name: 'no status at all', body: null, status: undefined, text: 'Algo salió mal' },
    { name: 'a code named like an object member', body: { errors: { a: 'constructor' } }, status: 409, text: 'Operación rechazada por conflicto' },
  ])('$name', ({ body, status, text }) => {
    expect(messageFromResponse(body, status)).toBe(text);
  });

  test.each([
    [401, 'Credenciales inválidas'],
    [403, 'No tiene permiso para realizar esta acción'],
    [404, 'Recurso no encontrado'],
  ])('status %i reads "%s"', (status, text) => expect(messageFromResponse({}, status)).toBe(text));
});
