// The sign-in page's text for a failed attempt.
import { expect, test } from 'vitest';
import { signInFailureText } from './sign-in-messages';

test.each([
  { message: '', text: 'Ocurrió un error inesperado. Intente nuevamente.' },
  { message: 'Network Error', text: 'No se pudo conectar con el servidor. Verifique su conexión.' },
  { message: 'net::ERR_CONNECTION_REFUSED', text: 'No se pudo conectar con el servidor. Verifique su conexión.' },
  { message: 'TypeError: fetch failed', text: 'No se pudo conectar con el servidor. Verifique su conexión.' },
  { message: 'sync: Network Error', text: 'No se pudo sincronizar con el servidor. Verifique su conexión.' },
  { message: 'bootstrap:err_network', text: 'No se pudo sincronizar con el servidor. Verifique su conexión.' },
  { message: 'Credenciales inválidas', text: 'Credenciales inválidas' },
])('"$message" → "$text"', ({ message, text }) => expect(signInFailureText(new Error(message))).toBe(text));
