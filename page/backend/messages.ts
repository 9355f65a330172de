// The Spanish text of a back-end failure: field-error codes, the server's own
// message when it says something, else a text by HTTP status.
import { isJsonObject } from '../model/stored-json';

export const ERROR_CODE_TEXTS: Readonly<Record<string, string>> = {
  invalidCredentials: 'Credenciales inválidas',
  userInactive: 'Su usuario está desactivado: no puede entrar a la caja. Consulte con el administrador.',
  userNotFound: 'Usuario no encontrado',
  notFound: 'No encontrado',
  incorrectOldPassword: 'La contraseña actual es incorrecta',
  missingOldPassword: 'Debe ingresar su contraseña actual para cambiarla',
};

/** Framework defaults that say nothing to a cashier: never shown as they stand. */
export const GENERIC_SERVER_MESSAGES: ReadonlySet<string> = new Set([
  'Unauthorized',
  'Unauthorized Exception',
  'Forbidden',
  'Forbidden resource',
  'Bad Request',
  'Unprocessable Entity',
  'Internal Server Error',
  'Internal server error',
  'Not Found',
  'notFound',
]);

export const STATUS_TEXTS: Readonly<Record<number, string>> = {
  400: 'Solicitud inválida',
  401: 'Credenciales inválidas',
  403: 'No tiene permiso para realizar esta acción',
  404: 'Recurso no encontrado',
  409: 'Operación rechazada por conflicto',
  422: 'Hay datos inválidos en el formulario',
  500: 'Error del servidor. Intente de nuevo más tarde.',
  503: 'Servicio no disponible temporalmente',
};

export const FALLBACK_MESSAGE = 'Algo salió mal';

export const OFFLINE_MESSAGE = 'Sin conexión con el servidor. Esta acción necesita internet: reinténtelo cuando vuelva.';

const LOOKS_LIKE_CODE = /^[a-z][A-Za-z]*$/;

// Own keys only: a server code such as "constructor" must not find Object's members.
const own = <T>(table: Readonly<Record<string | number, T>>, key: string | number): T | undefined =>
  Object.hasOwn(table, key) ? table[key] : undefined;

const statusText = (status: number | undefined): string =>
  (status !== undefined ? own(STATUS_TEXTS, status) : undefined) ?? FALLBACK_MESSAGE;

/** The operator's text for a failure's body and status. */
export function messageFromResponse(body: unknown, status: number | undefined): string {
  const data = isJsonObject(body) ? body : {};
  if (isJsonObject(data.errors)) {
    const texts = Object.values(data.errors)
      .filter((value): value is string => typeof value === 'string')
      .map((value) => {
        const known = own(ERROR_CODE_TEXTS, value);
        if (known) return known;
        return value.length < 40 && LOOKS_LIKE_CODE.test(value) ? statusText(status) : value;
      });
    if (texts.length > 0) return texts.join(' • ');
  }
  if (typeof data.message === 'string' && data.message !== '' && !GENERIC_SERVER_MESSAGES.has(data.message)) {
    return data.message;
  }
  return statusText(status);
}
