// The timing loop of the pre-Z benchmark, the same in Node and, bundled, in the page.
import type { localPreZ } from '../../page/fiscal/pre-z-source';
import type { select } from '../../page/local-db/db';

export interface Api {
  localPreZ: typeof localPreZ;
  select: typeof select;
}

/** `rounds` of each, alternating, after one warm-up of each; the invoice count checks the work was the whole period. */
export async function timeBoth(api: Api, serial: string, rounds: number, sql: string): Promise<Timings> {
  const preZ: number[] = [];
  const baseline: number[] = [];
  let invoices = -1;
  await api.localPreZ(serial);
  await api.select(sql);
  for (let r = 0; r < rounds; r++) {
    let t = performance.now();
    const rows = await api.select<{ payload_json: string }>(sql);
    baseline.push(performance.now() - t);
    t = performance.now();
    const data = await api.localPreZ(serial);
    preZ.push(performance.now() - t);
    invoices = data.period.invoiceCount;
    if (rows.length === 0) throw new Error('the baseline read no rows');
  }
  return { preZ, baseline, invoices };
}

export interface Timings {
  preZ: number[];
  baseline: number[];
  invoices: number;
}
