// The pin pad's wrappers: what each sends, the JSON text parsed into its record,
// and answers out of shape or refused reaching the page as a HostError.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostError, RESPUESTA_INESPERADA } from './invoke';
import { pinpadPuertos, sitefAgente, sitefCorregirPuerto } from './pinpad';
import { installBridgeStandIn } from './testing/bridge-stand-in';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const pinpad = { puerto: 'COM4', usb: true, vid: 0x1753, pid: 1, fabricante: 'Gertec', producto: 'PPC930', pinpad: true };
const serial = { puerto: '/dev/ttyS0', usb: false, vid: null, pid: null, fabricante: '', producto: '', pinpad: false };

describe('pinpadPuertos', () => {
  it('parses the JSON text of the listing, in its order', async () => {
    const bridge = installBridgeStandIn(() => JSON.stringify({ puertos: [pinpad, serial] }));
    await expect(pinpadPuertos()).resolves.toEqual({ puertos: [pinpad, serial] });
    expect(bridge.calls).toEqual([{ cmd: 'pinpad_puertos', args: {} }]);
  });

  it.each([
    ['not JSON', '{"puertos":'],
    ['no list', JSON.stringify({})],
    ['a vendor as text', JSON.stringify({ puertos: [{ ...pinpad, vid: '5971' }] })],
    ['a port without its flag', JSON.stringify({ puertos: [{ ...serial, pinpad: undefined }] })],
  ])('an answer with %s is unexpected', async (_name, answer) => {
    installBridgeStandIn(() => answer);
    await expect(pinpadPuertos()).rejects.toEqual(new HostError(RESPUESTA_INESPERADA));
  });
});

describe('sitefAgente', () => {
  it.each([
    { conocido: 'C:\\SiTef\\e-sitef.exe' },
    { conocido: null },
  ])('sends the known path ($conocido) and parses the agent', async ({ conocido }) => {
    const agent = { corriendo: false, ejecutable: 'C:\\SiTef\\e-sitef.exe', ini: 'C:\\SiTef\\CliSitef.ini', puerto: '' };
    const bridge = installBridgeStandIn(() => JSON.stringify(agent));
    await expect(sitefAgente(conocido)).resolves.toEqual(agent);
    expect(bridge.calls).toEqual([{ cmd: 'sitef_agente', args: { conocido } }]);
  });

  it('an agent answer without its keys is unexpected', async () => {
    installBridgeStandIn(() => JSON.stringify({ corriendo: true, ejecutable: 'e-sitef' }));
    await expect(sitefAgente(null)).rejects.toEqual(new HostError(RESPUESTA_INESPERADA));
  });
});

describe('sitefCorregirPuerto', () => {
  const args = { ini: '/opt/sitef/CliSitef.ini', ejecutable: '/opt/sitef/e-sitef', puerto: 'COM3' };

  it('answers the backup path', async () => {
    const bridge = installBridgeStandIn(() => '/opt/sitef/CliSitef.ini.antes-1765000000');
    await expect(sitefCorregirPuerto(args)).resolves.toBe('/opt/sitef/CliSitef.ini.antes-1765000000');
    expect(bridge.calls).toEqual([{ cmd: 'sitef_corregir_puerto', args }]);
  });

  it("rejects with the host's text", async () => {
    installBridgeStandIn(() => {
      throw '«COM0003» no es un puerto serie.';
    });
    await expect(sitefCorregirPuerto({ ...args, puerto: 'COM0003' })).rejects.toEqual(
      new HostError('«COM0003» no es un puerto serie.'),
    );
  });
});
