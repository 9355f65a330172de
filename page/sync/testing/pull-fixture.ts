// For pull tests: wire rows as the back end sends them, the simulator's catalogue seeded
// through its control interface, and a record of the statements the page sends to pos.db.
import type { ClientFixture } from '../../backend/testing/client-fixture';
import { setSqlBackend } from '../../local-db/db';
import type { Database, SqlStatement, SqlValue } from '../../platform/sql';
import type { TempDb } from '../../local-db/testing/temp-db';
import { TEST_BRANCH } from '../../../simulators/backend/testing';

export type Row = Record<string, unknown>;

export function wireProduct(id: string, over: Row = {}): Row {
  return {
    id, ean: null, internalCode: `SKU-${id}`, description: `Producto ${id}`, shortName: null, categoryId: null, category: null,
    brandId: null, brand: null, presentation: null, taxType: 'exento', pmvpUsd: null, requiresRecipe: false, isControlled: false,
    isAntibiotic: false, unitOfMeasure: 'UND', isActive: true, currentPriceUsd: 1.5, activeIngredients: [], totalStock: 0,
    sellsFractioned: false, unitsPerPackage: null, productType: 'product', isChronicUse: false, dailyDose: null, sinEscaneo: false,
    barcodes: [], proximosPrecios: [], ...over,
  };
}

export function wireLot(id: string, productId: string, quantityAvailable: number, over: Row = {}): Row {
  return {
    id, productId, branchId: TEST_BRANCH, lotNumber: `L-${id}`, expirationDate: '2099-12-31', quantityAvailable,
    salePrice: null, status: 'available', expirySignal: 'GREEN', ...over,
  };
}

/** Upserts rows of the simulator's sets (`replace` drops the others of each set given). */
export const seedCatalogue = (fx: ClientFixture, rows: Row) => fx.sim.control('POST', '/catalogue/rows', rows);

/** The GET requests the simulator saw on `path`, their query parsed. */
export async function getsOf(fx: ClientFixture, path: string): Promise<URLSearchParams[]> {
  return (await fx.sim.requests()).filter((r) => r.method === 'GET' && r.path === path).map((r) => new URLSearchParams(r.query));
}

export interface SentStatement {
  query: string;
  values: readonly SqlValue[];
  /** Which batch call (0, 1, …) carried it; null when it went alone. */
  batch: number | null;
}

/**
 * From now on the page's statements also land in the returned list, a batch's in its
 * order. `change` may swap a batch's statements for others before they run.
 */
export function recordStatements(
  db: TempDb,
  change: (statements: readonly SqlStatement[], batch: number) => readonly SqlStatement[] = (s) => s,
): SentStatement[] {
  const sent: SentStatement[] = [];
  const service = db.service();
  let batches = 0;
  setSqlBackend(async (url) => {
    const inner: Database = await service.load(url);
    return {
      ...inner,
      execute: (query, values = []) => {
        sent.push({ query, values, batch: null });
        return inner.execute(query, values);
      },
      batch: (statements) => {
        const batch = batches++;
        const run = change(statements, batch);
        sent.push(...run.map(({ query, values }) => ({ query, values, batch })));
        return inner.batch(run);
      },
    };
  });
  return sent;
}
