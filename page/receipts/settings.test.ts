// The receipt-printer settings over ".thermal.dat" in memory, the real pos.db and the
// back-end simulator on loopback: defaults, the branch's header and where it came from.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalBranches } from '../local-db/till-store';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { clearTerminalPairing } from '../session/pairing-store';
import {
  THERMAL_SETTINGS_FILE,
  loadBranchHeader,
  loadThermalPrinterSettings,
  resetThermalSettingsForTests,
  saveThermalPrinterSettings,
} from './settings';

const fixture = useClientFixture();
useLocalDb();

const STORED_HEADER = { name: 'Nombre guardado', rif: 'J-1', address: 'Dirección guardada', cityState: '', phone: '0212', footer: 'Vuelva pronto' };

beforeEach(() => {
  resetThermalSettingsForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  resetThermalSettingsForTests();
  vi.restoreAllMocks();
});

const storeThermal = (values: Record<string, unknown>) => fixture.stores.saved.set(THERMAL_SETTINGS_FILE, values);
const terminalRequests = async () => (await fixture.sim.requests()).filter((r) => r.path.endsWith('/terminals/me'));

describe('loadThermalPrinterSettings', () => {
  test('an empty file and no pairing: the defaults, the header from the till ("equipo")', async () => {
    await clearTerminalPairing();
    expect(await loadThermalPrinterSettings()).toEqual({
      enabled: false,
      mode: 'printer',
      target: '',
      business: { name: '', rif: '', address: '', cityState: '', phone: '', footer: 'Gracias por su compra' },
      encabezadoDe: 'equipo',
    });
    expect(await terminalRequests()).toEqual([]);
  });

  test('the branch in pos.db overlays the stored header; the footer stays the till\'s ("sucursal")', async () => {
    storeThermal({ enabled: true, mode: 'network', target: '10.0.0.5', business: { ...STORED_HEADER, extra: 1, phone: 7 } });
    await upsertLocalBranches([{
      id: TEST_BRANCH, name: 'Sucursal Centro', legalName: '  Farmacia Los Andes C.A. ', rif: 'J-40123456-7',
      address: 'Av. Principal', cityState: 'Caracas', phone: null,
    }]);
    expect(await loadThermalPrinterSettings()).toEqual({
      enabled: true,
      mode: 'network',
      target: '10.0.0.5',
      business: { name: 'Farmacia Los Andes C.A.', rif: 'J-40123456-7', address: 'Av. Principal', cityState: 'Caracas', phone: '', footer: 'Vuelva pronto' },
      encabezadoDe: 'sucursal',
    });
    expect(await terminalRequests()).toEqual([]);
  });

  test('a branch without a legal name is named by its name', async () => {
    await upsertLocalBranches([{ id: TEST_BRANCH, name: 'Sucursal Centro', legalName: '   ' }]);
    expect((await loadBranchHeader())?.name).toBe('Sucursal Centro');
  });

  test('a branch missing from pos.db is asked of the back end and kept there', async () => {
    storeThermal({ business: STORED_HEADER });
    const settings = await loadThermalPrinterSettings();
    expect(settings.encabezadoDe).toBe('sucursal');
    expect(settings.business).toEqual({ name: 'Sucursal de prueba', rif: 'J-00000000-0', address: '—', cityState: '', phone: '', footer: 'Vuelva pronto' });
    expect(await select('SELECT id, name, rif FROM local_branches')).toEqual([{ id: TEST_BRANCH, name: 'Sucursal de prueba', rif: 'J-00000000-0' }]);
    expect(await terminalRequests()).toHaveLength(1);
  });

  test('the back end unreachable and no branch row: the stored header ("equipo")', async () => {
    await fixture.sim.arm({ route: 'GET /v1/terminals/me', status: 503 });
    storeThermal({ business: STORED_HEADER });
    expect(await loadThermalPrinterSettings()).toMatchObject({ business: STORED_HEADER, encabezadoDe: 'equipo' });
  });
});

test('saveThermalPrinterSettings writes the four keys, the target trimmed, and saves the file', async () => {
  await saveThermalPrinterSettings({ enabled: true, mode: 'serial', target: '  /dev/ttyUSB1 ', business: { ...STORED_HEADER } });
  expect(fixture.stores.saved.get(THERMAL_SETTINGS_FILE)).toEqual({ enabled: true, mode: 'serial', target: '/dev/ttyUSB1', business: STORED_HEADER });
});
