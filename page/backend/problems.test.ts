// The classifiers and `problemFromError` over hand-made failures (the ones that
// need a real server are in api-client.test.ts): cause chains, client default
// texts, statuses and plain local errors.
import { AxiosError, AxiosHeaders } from 'axios';
import { describe, expect, test } from 'vitest';
import { getHttpStatus, isNetworkError, isRetryableBackendError, isServerSlow } from './errors';
import { OFFLINE_MESSAGE } from './messages';
import { PROBLEMA_CAJA_DESACTIVADA, PROBLEMA_SERVIDOR_LENTO, problemFromError } from './problems';

function httpFailure(status: number, data: unknown, message = `Request failed with status code ${status}`): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError(message, 'ERR_BAD_RESPONSE', config, {}, { status, statusText: '', data, headers: {}, config });
}

const noAnswer = (code: string, message: string) => new AxiosError(message, code, { headers: new AxiosHeaders() }, {});

describe('classifiers', () => {
  test.each([
    { name: 'a time-out', e: noAnswer('ECONNABORTED', 'timeout of 12000ms exceeded'), network: true, slow: true, retry: true },
    { name: 'no network', e: noAnswer('ERR_NETWORK', 'Network Error'), network: true, slow: false, retry: true },
    { name: 'a time-out wrapped twice', e: new Error('bootstrap', { cause: new Error('pull', { cause: noAnswer('ETIMEDOUT', 'x') }) }), network: true, slow: true, retry: true },
    { name: 'a network failure above a time-out', e: new Error('Network Error', { cause: noAnswer('ECONNABORTED', 't') }), network: true, slow: false, retry: true },
    { name: 'the offline text', e: new Error(OFFLINE_MESSAGE), network: true, slow: false, retry: true },
    { name: 'a 500', e: httpFailure(500, {}), network: false, slow: false, retry: true },
    { name: 'a 409', e: httpFailure(409, {}), network: false, slow: false, retry: false },
    { name: 'a plain error', e: new Error('SQLITE_BUSY'), network: false, slow: false, retry: false },
    { name: 'a string', e: 'boom', network: false, slow: false, retry: false },
  ])('$name', ({ e, network, slow, retry }) => {
    expect({ network: isNetworkError(e), slow: isServerSlow(e), retry: isRetryableBackendError(e) }).toEqual({ network, slow, retry });
  });

  test('the cause chain stops after 8 levels', () => {
    let e: unknown = noAnswer('ERR_NETWORK', 'Network Error');
    for (let i = 0; i < 8; i++) e = new Error(`nivel ${i}`, { cause: e });
    expect(isNetworkError(e)).toBe(false);
  });

  test('getHttpStatus reads only the failure itself', () => {
    expect(getHttpStatus(httpFailure(404, {}))).toBe(404);
    expect(getHttpStatus(new Error('envoltura', { cause: httpFailure(404, {}) }))).toBeUndefined();
  });
});

describe('problemFromError', () => {
  test.each([
    { name: '502', e: httpFailure(502, {}), problem: PROBLEMA_SERVIDOR_LENTO },
    { name: '504 under a cause', e: new Error('sync', { cause: httpFailure(504, {}) }), problem: PROBLEMA_SERVIDOR_LENTO },
    { name: '401 desactivada', e: httpFailure(401, { message: 'Terminal desactivada' }), problem: PROBLEMA_CAJA_DESACTIVADA },
    { name: 'a time-out', e: noAnswer('ECONNABORTED', 'timeout'), problem: PROBLEMA_SERVIDOR_LENTO },
  ])('$name', ({ e, problem }) => expect(problemFromError(e)).toBe(problem));

  test('a 401 otherwise is "sin-autorizacion"', () => {
    expect(problemFromError(httpFailure(401, { message: 'Unauthorized' }))).toMatchObject({ tipo: 'sin-autorizacion', titulo: 'El servidor no reconoce la sesión', pasajero: false });
  });

  test('403 quotes the body message without its final stop when the own message is the client default', () => {
    expect(problemFromError(httpFailure(403, { message: 'Sucursal no autorizada.' })).queHacer).toBe(
      'El servidor no lo deja: Sucursal no autorizada. Pida al administrador que revise los permisos del usuario o la sucursal de la caja; con otro usuario, cierre sesión y entre con él.',
    );
    expect(problemFromError(httpFailure(403, {})).queHacer).toMatch(/^El servidor no lo deja\. Pida/);
  });

  test('another status uses the rewritten message, and is passing only from 500 up', () => {
    const e = httpFailure(500, { message: 'x' }, 'Error del servidor. Intente de nuevo más tarde.');
    expect(problemFromError(e)).toMatchObject({
      tipo: 'servidor',
      titulo: 'El servidor respondió con un error',
      queHacer: 'Error del servidor. Intente de nuevo más tarde. No es un problema de esta caja: pulse «Reintentar» en unos minutos y, si se repite, llame a soporte técnico.',
      pasajero: true,
    });
    expect(problemFromError(httpFailure(422, {}, '')).queHacer).toMatch(/^No es un problema/);
    expect(problemFromError(httpFailure(422, {})).pasajero).toBe(false);
  });

  test('a plain error is the local-database problem', () => {
    expect(problemFromError(new Error('database is locked'))).toMatchObject({
      tipo: 'local',
      titulo: 'No se pudieron guardar los datos en esta caja',
      pasajero: false,
    });
  });
});
