// The connectivity picture: listeners on the way back online, the slow mark's owner,
// and how a failure is recorded between the rows of a pass.
import { AxiosError, AxiosHeaders } from 'axios';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { queryClient } from '../shell/query-client';
import {
  alVolverLaConexion,
  connectivityQueryKey,
  isCurrentlyOnline,
  recordConnectionFailure,
  resetConnectivityForTests,
  setConnectivityOffline,
  setConnectivityOnline,
  setServerResponsive,
  setServerSlow,
  type ConnectivityState,
} from './connectivity';

const state = () => queryClient.getQueryData<ConnectivityState>(connectivityQueryKey);

function httpFailure(status: number, headers: Record<string, string> = {}): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError(`HTTP ${status}`, 'ERR_BAD_RESPONSE', config, null, {
    status, statusText: '', data: {}, headers: new AxiosHeaders(headers), config,
  });
}

beforeEach(() => resetConnectivityForTests());
afterEach(() => vi.restoreAllMocks());

describe('back online', () => {
  test('listeners run once on the way back, a throwing one is logged and the others still run', () => {
    const heard: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    alVolverLaConexion(() => heard.push('a'));
    alVolverLaConexion(() => {
      throw new Error('roto');
    });
    const remove = alVolverLaConexion(() => heard.push('c'));
    setConnectivityOnline(); // nothing stored yet: not a way back
    expect(heard).toEqual([]);
    setConnectivityOffline();
    setConnectivityOnline();
    setConnectivityOnline();
    expect(heard).toEqual(['a', 'c']);
    expect(error).toHaveBeenCalledWith('[conectividad] un aviso de «volvió la conexión» falló:', expect.any(Error));
    remove();
    setConnectivityOffline();
    setConnectivityOnline();
    expect(heard).toEqual(['a', 'c', 'a']);
  });

  test('offline keeps the last success and drops the slow mark; online keeps a slow mark', () => {
    expect(isCurrentlyOnline()).toBe(true);
    setConnectivityOnline();
    const success = state()?.lastSuccessAt;
    setServerSlow('venta');
    setConnectivityOnline();
    expect(state()).toMatchObject({ online: true, servidorLento: true, servidorLentoPor: 'venta' });
    setConnectivityOffline();
    expect(state()).toEqual({ online: false, lastCheckAt: expect.any(Number), lastSuccessAt: expect.any(Number) });
    expect(state()?.lastSuccessAt).toBeGreaterThanOrEqual(success ?? 0);
    expect(isCurrentlyOnline()).toBe(false);
  });
});

describe('slow mark', () => {
  test('keeps its first setter; "latido" clears only its own, the others clear any', () => {
    setServerSlow('venta');
    setServerSlow('latido');
    expect(state()).toMatchObject({ servidorLento: true, servidorLentoPor: 'venta' });
    setServerResponsive('latido');
    expect(state()).toMatchObject({ servidorLento: true, servidorLentoPor: 'venta' });
    setServerResponsive('cola');
    expect(state()?.servidorLento).toBe(false);
    expect(state()?.servidorLentoPor).toBeUndefined();
    setServerSlow('latido');
    setServerResponsive('latido');
    expect(state()?.servidorLento).toBe(false);
  });

  test('set on the initial state when nothing is stored', () => {
    setServerSlow('cola');
    expect(state()).toEqual({ online: true, lastCheckAt: 0, lastSuccessAt: null, servidorLento: true, servidorLentoPor: 'cola' });
  });
});

describe('recordConnectionFailure', () => {
  const lost = new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() });
  const timedOut = new AxiosError('timeout', 'ECONNABORTED', { headers: new AxiosHeaders() });
  test.each([
    { name: 'a lost network ends the pass, offline', failure: lost, ends: true, after: { online: false } },
    { name: 'a time-out ends the pass, slow by the pass', failure: timedOut, ends: true, after: { servidorLentoPor: 'cola' } },
    { name: 'a 503 ends the pass, slow by the pass', failure: httpFailure(503), ends: true, after: { servidorLentoPor: 'cola' } },
    { name: 'a 422 is a refused row: the pass goes on', failure: httpFailure(422), ends: false, after: { online: true } },
  ])('$name', ({ failure, ends, after }) => {
    expect(recordConnectionFailure(failure)).toBe(ends);
    expect(state() ?? { online: true }).toMatchObject(after);
  });
});
