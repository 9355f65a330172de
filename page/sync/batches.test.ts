// Batch halving: a refused row is isolated within the budget of extra requests, and
// what the budget cannot reach waits for the next upload.
import { AxiosError, AxiosHeaders } from 'axios';
import { expect, test } from 'vitest';
import { uploadInBatches } from './batches';

function refusal(message: string): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError(message, 'ERR_BAD_REQUEST', config, null, {
    status: 422, statusText: '', data: { message }, headers: new AxiosHeaders(), config,
  });
}

/** A server that refuses any batch holding one of `refused`. */
function server(refused: readonly number[]) {
  const requests: number[][] = [];
  const setAside: [number, string][] = [];
  return {
    requests,
    setAside,
    enviar: async (batch: readonly number[]) => {
      requests.push([...batch]);
      const bad = batch.find((n) => refused.includes(n));
      if (bad !== undefined) throw refusal(`Fila ${bad} inválida`);
    },
    alRechazar: async (item: number, message: string) => void setAside.push([item, message]),
  };
}

const hundred = Array.from({ length: 100 }, (_, i) => i + 1);

test.each([
  { name: 'one refused row: isolated in 15 requests', refused: [4], requests: 15, subidas: 99, rechazadas: 1, aside: [[4, 'Fila 4 inválida']] },
  { name: 'one refused row in the middle: fewer', refused: [50], requests: 13, subidas: 99, rechazadas: 1, aside: [[50, 'Fila 50 inválida']] },
  // The rows after the 68 wait for the next upload.
  { name: 'rows 4 and 71 refused: the budget runs out', refused: [4, 71], requests: 20, subidas: 68, rechazadas: 1, aside: [[4, 'Fila 4 inválida']] },
  { name: 'nothing refused: one request per 100', refused: [], requests: 1, subidas: 100, rechazadas: 0, aside: [] },
])('$name', async ({ refused, requests, subidas, rechazadas, aside }) => {
  const s = server(refused);
  expect(await uploadInBatches(hundred, { enviar: s.enviar, alRechazar: s.alRechazar, tamano: 100 })).toEqual({ subidas, rechazadas });
  expect(s.requests).toHaveLength(requests);
  expect(s.setAside).toEqual(aside);
});

test('a failure that is not a refusal ends the upload and reaches the caller', async () => {
  const lost = new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() });
  const enviar = async () => {
    throw lost;
  };
  await expect(uploadInBatches([1, 2], { enviar, alRechazar: async () => {}, tamano: 1 })).rejects.toBe(lost);
});
