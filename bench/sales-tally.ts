// What the back-end simulator holds after a benchmark's sales went up: each expected client
// UUID once, none lost, none twice, nothing else. Read through its control interface.
import type { TestBackend } from '../simulators/backend/testing';

export interface SalesTally {
  held: number;
  lost: string[];
  twice: string[];
  unexpected: string[];
}

export async function tallySales(sim: TestBackend, expected: readonly string[]): Promise<SalesTally> {
  const { count, perClientUuid } = (await sim.control('GET', '/sales')) as { count: number; perClientUuid: Record<string, number> };
  const wanted = new Set(expected);
  return {
    held: count,
    lost: expected.filter((uuid) => !perClientUuid[uuid]),
    twice: Object.keys(perClientUuid).filter((uuid) => (perClientUuid[uuid] ?? 0) > 1),
    unexpected: Object.keys(perClientUuid).filter((uuid) => !wanted.has(uuid)),
  };
}

/** Throws with the tally when the simulator does not hold each expected sale exactly once. */
export function assertEachSaleOnce(tally: SalesTally, expected: number): void {
  if (tally.held === expected && !tally.lost.length && !tally.twice.length && !tally.unexpected.length) return;
  throw new Error(`the back end does not hold each sale once: ${JSON.stringify({ ...tally, lost: tally.lost.slice(0, 5), twice: tally.twice.slice(0, 5) })}`);
}
