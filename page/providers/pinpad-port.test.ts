// The pin-pad port actions: the comparison's verdicts and listing, and the check and the
// repair over the host's commands (answered by a bridge stand-in) with the real local
// database remembering the agent's path.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { getLocalSetting, setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import type { PinpadPort, SitefAgentAnswer } from '../platform/pinpad';
import { checkPinpadPort, comparePinpadPort, pinpadPortCheck, repairPinpadPort } from './pinpad-port';

const usb = (puerto: string, fabricante: string, producto: string, pinpad: boolean): PinpadPort => ({
  puerto,
  usb: true,
  vid: pinpad ? 0x1753 : 0x0403,
  pid: 0x0001,
  fabricante,
  producto,
  pinpad,
});
const serial = (puerto: string): PinpadPort => ({ puerto, usb: false, vid: null, pid: null, fabricante: '', producto: '', pinpad: false });

const PINPAD_COM3 = usb('COM3', 'Gertec', 'PPC930', true);
const AGENT_DIR = 'C:\\SiTef';
const agent = (puerto: string | null, corriendo = true): SitefAgentAnswer => ({
  corriendo,
  ejecutable: `${AGENT_DIR}\\e-sitef.exe`,
  ini: `${AGENT_DIR}\\CliSitef.ini`,
  puerto,
});
const NO_AGENT: SitefAgentAnswer = { corriendo: false, ejecutable: null, ini: null, puerto: null };

describe('comparePinpadPort', () => {
  test.each([
    {
      name: 'no pin pad',
      puertos: [serial('COM1')],
      agente: agent('COM3'),
      coincide: false,
      pinpad: null,
      approved: false,
      message: 'No se ve ningún pinpad conectado. Revise el cable USB y que el driver del pinpad esté instalado.',
    },
    {
      name: 'two pin pads',
      puertos: [PINPAD_COM3, usb('COM7', '', '', true)],
      agente: agent('COM3'),
      coincide: false,
      pinpad: null,
      approved: false,
      message: 'Hay 2 pinpads conectados: deje sólo el de esta caja y vuelva a detectar.',
    },
    {
      name: 'no agent',
      puertos: [PINPAD_COM3],
      agente: NO_AGENT,
      coincide: false,
      pinpad: PINPAD_COM3,
      approved: false,
      message: 'El pinpad está en COM3, pero no se encuentra el programa de SiTef: ábralo una vez y vuelva a detectar.',
    },
    {
      name: 'the same port in another case and with blanks, agent running',
      puertos: [PINPAD_COM3],
      agente: agent(' com3 '),
      coincide: true,
      pinpad: PINPAD_COM3,
      approved: true,
      message: 'El pinpad está en COM3 y SiTef lo busca ahí.',
    },
    {
      name: 'the same port, agent closed',
      puertos: [PINPAD_COM3],
      agente: agent('COM3', false),
      coincide: true,
      pinpad: PINPAD_COM3,
      approved: false,
      message: 'El pinpad está en COM3 y SiTef lo busca ahí. El programa de SiTef está cerrado: ábralo para cobrar.',
    },
    {
      name: 'another port',
      puertos: [PINPAD_COM3],
      agente: agent('COM4'),
      coincide: false,
      pinpad: PINPAD_COM3,
      approved: false,
      message: 'El pinpad está en COM3, pero SiTef lo busca en COM4. Use «Corregir el puerto del pinpad».',
    },
    {
      name: 'no port in the ini',
      puertos: [PINPAD_COM3],
      agente: agent(null),
      coincide: false,
      pinpad: PINPAD_COM3,
      approved: false,
      message: 'El pinpad está en COM3, pero SiTef lo busca en ningún puerto. Use «Corregir el puerto del pinpad».',
    },
    {
      name: 'a port key without a value',
      puertos: [PINPAD_COM3],
      agente: agent(''),
      coincide: false,
      pinpad: PINPAD_COM3,
      approved: false,
      message: 'El pinpad está en COM3, pero SiTef lo busca en ningún puerto. Use «Corregir el puerto del pinpad».',
    },
  ])('$name', ({ puertos, agente, coincide, pinpad, approved, message }) => {
    const comparison = comparePinpadPort(puertos, agente);
    expect(comparison).toMatchObject({ coincide, pinpad, resultado: { approved, message, outcome: approved ? 'approved' : 'terminal_error', raw: null } });
  });

  test('the listing names each port, its maker and the pin pad, then where the agent looks', () => {
    const { resultado } = comparePinpadPort([serial('COM1'), usb('COM5', 'FTDI', '', false), usb('COM6', '', 'USB Serial', false), PINPAD_COM3], agent('COM4'));
    expect(resultado.voucher).toBe(
      [
        'Puertos del equipo:',
        '  COM1',
        '  COM5 — FTDI',
        '  COM6 — USB Serial',
        '  COM3 — Gertec PPC930  ← pinpad',
        '',
        'SiTef: C:\\SiTef\\CliSitef.ini',
        'Busca el pinpad en: COM4',
      ].join('\n'),
    );
  });

  test.each([
    { name: 'no ports, no agent', puertos: [], agente: NO_AGENT, voucher: 'El equipo no publica ningún puerto serie.' },
    {
      name: 'an ini without a port',
      puertos: [],
      agente: agent(null),
      voucher: 'El equipo no publica ningún puerto serie.\n\nSiTef: C:\\SiTef\\CliSitef.ini\nBusca el pinpad en: (sin puerto)',
    },
  ])('listing with $name', ({ puertos, agente, voucher }) => {
    expect(comparePinpadPort(puertos, agente).resultado.voucher).toBe(voucher);
  });
});

useLocalDb();

interface HostScript {
  puertos: PinpadPort[];
  agente: SitefAgentAnswer;
  corregir?: (args: Record<string, unknown>) => string;
}

let bridge: BridgeStandIn;

function answerAs(script: HostScript): void {
  bridge.answer((cmd, args) => {
    if (cmd === 'pinpad_puertos') return JSON.stringify({ puertos: script.puertos });
    if (cmd === 'sitef_agente') return JSON.stringify(script.agente);
    if (cmd === 'sitef_corregir_puerto') {
      if (!script.corregir) throw new Error(`unexpected ${cmd}`);
      return script.corregir(args);
    }
    // The real host refuses what it does not know; SQL goes to the real database here.
    throw `Comando desconocido: ${cmd}`;
  });
}

const hostCalls = () => bridge.calls.filter((c) => c.cmd !== 'sql_select' && c.cmd !== 'sql_execute');

beforeEach(() => {
  bridge = installBridgeStandIn();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('pinpadPortCheck', () => {
  test('asks for the ports and for the agent at its remembered path, at once', async () => {
    await setLocalSetting('pos_sitef_agente', 'C:\\Viejo\\e-sitef.exe');
    answerAs({ puertos: [PINPAD_COM3], agente: agent('COM3') });
    expect(await pinpadPortCheck()).toEqual({ puertos: [PINPAD_COM3], agente: agent('COM3') });
    expect(hostCalls()).toEqual([
      { cmd: 'pinpad_puertos', args: {} },
      { cmd: 'sitef_agente', args: { conocido: 'C:\\Viejo\\e-sitef.exe' } },
    ]);
    expect(bridge.mostAtOnce).toBe(2);
  });

  test.each([
    { name: 'a running agent at a new path is remembered', agente: agent('COM3'), remembered: `${AGENT_DIR}\\e-sitef.exe` },
    { name: 'a closed agent is not', agente: agent('COM3', false), remembered: null },
    { name: 'no agent keeps nothing', agente: NO_AGENT, remembered: null },
  ])('$name', async ({ agente, remembered }) => {
    answerAs({ puertos: [], agente });
    await pinpadPortCheck();
    expect(await getLocalSetting('pos_sitef_agente')).toBe(remembered);
    expect(hostCalls()[1]).toEqual({ cmd: 'sitef_agente', args: { conocido: null } });
  });

  test('a look-up the host refuses is not caught', async () => {
    bridge.answer((cmd) => {
      if (cmd === 'pinpad_puertos') throw 'Fallo interno al listar los puertos: sin memoria';
      return JSON.stringify(NO_AGENT);
    });
    await expect(checkPinpadPort()).rejects.toThrow('Fallo interno al listar los puertos: sin memoria');
  });
});

describe('repairPinpadPort', () => {
  test('rewrites the agent\'s port to the pin pad\'s and names the backup', async () => {
    const backup = `${AGENT_DIR}\\CliSitef.ini.antes-1765980000`;
    answerAs({ puertos: [PINPAD_COM3], agente: agent('COM4'), corregir: () => backup });
    const repaired = await repairPinpadPort();
    expect(hostCalls().at(-1)).toEqual({
      cmd: 'sitef_corregir_puerto',
      args: { ejecutable: `${AGENT_DIR}\\e-sitef.exe`, ini: `${AGENT_DIR}\\CliSitef.ini`, puerto: 'COM3' },
    });
    const before = comparePinpadPort([PINPAD_COM3], agent('COM4')).resultado.voucher;
    expect(repaired).toEqual({
      approved: true,
      outcome: 'approved',
      message: 'Listo: SiTef ahora busca el pinpad en COM3. Se reinició el programa de SiTef; espere unos segundos y use «Pruebas de comunicación».',
      raw: null,
      voucher: `${before}\n\nCopia del .ini anterior:\n${backup}`,
    });
  });

  test('a refused repair says why and keeps the listing', async () => {
    answerAs({
      puertos: [PINPAD_COM3],
      agente: agent('COM4'),
      corregir: () => {
        throw 'No se pudo volver a abrir el agente de SiTef: permiso denegado';
      },
    });
    expect(await repairPinpadPort()).toEqual({
      approved: false,
      outcome: 'terminal_error',
      message: 'No se pudo corregir el puerto: No se pudo volver a abrir el agente de SiTef: permiso denegado',
      raw: null,
      voucher: comparePinpadPort([PINPAD_COM3], agent('COM4')).resultado.voucher,
    });
  });

  test.each([
    { name: 'the ports already coincide', puertos: [PINPAD_COM3], agente: agent('COM3') },
    { name: 'two pin pads', puertos: [PINPAD_COM3, usb('COM7', '', 'PinPad', true)], agente: agent('COM4') },
    { name: 'no pin pad', puertos: [serial('COM1')], agente: agent('COM4') },
    { name: 'no agent', puertos: [PINPAD_COM3], agente: NO_AGENT },
    { name: 'an agent without executable', puertos: [PINPAD_COM3], agente: { ...agent('COM4'), ejecutable: null } },
  ])('writes nothing when $name', async ({ puertos, agente }) => {
    answerAs({ puertos, agente });
    expect(await repairPinpadPort()).toEqual(comparePinpadPort(puertos, agente).resultado);
    expect(hostCalls().map((c) => c.cmd)).not.toContain('sitef_corregir_puerto');
  });
});
