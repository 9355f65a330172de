// For Vitest files that talk to the card agent simulator: a fresh agent and pin pad per
// test from the build's simulators/bin, its origin handed to the file's mocked HTTP
// client through `target`. Test-only.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { SimulatedCardAgent } from '../../../e2e/fixtures/card-agent-sim';

export const SIMULATORS_BIN = join(process.env.VELTO_SIM_BUILD ?? join(__dirname, '../../../build/test'), 'simulators/bin');

/** Call at the top of a test file; the returned function gives the current test's agent. */
export function useSimulatedCardAgent(target: { origin: string }): () => SimulatedCardAgent {
  let agent: SimulatedCardAgent | undefined;
  beforeAll(() => {
    // card-agent.test.ts brings the build up to date; the others only need it there.
    if (!existsSync(join(SIMULATORS_BIN, 'e-sitef'))) throw new Error(`no simulators in ${SIMULATORS_BIN}: build the host first`);
  });
  beforeEach(async () => {
    agent = await SimulatedCardAgent.start(SIMULATORS_BIN);
    target.origin = agent.url;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(async () => {
    vi.restoreAllMocks();
    await agent?.stop();
    agent = undefined;
  });
  return () => {
    if (!agent) throw new Error('useSimulatedCardAgent: no hay agente fuera de una prueba');
    return agent;
  };
}
