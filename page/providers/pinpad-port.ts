// "Detectar el puerto del pinpad" and "Corregir el puerto del pinpad": where the pin pad
// is plugged in against where the card agent's ini looks for it, and the repair (the ini
// rewritten, the agent restarted) through the host. The look-ups' own failures are not
// caught: the menu shows them.
import { getLocalSetting, setLocalSetting } from '../local-db/settings';
import { pinpadPuertos, sitefAgente, sitefCorregirPuerto, type PinpadPort, type SitefAgentAnswer } from '../platform/pinpad';

/** The last agent executable seen running: where to look while the agent is closed. */
export const SITEF_AGENT_SETTING = 'pos_sitef_agente';

/** A menu action's answer: a `TerminalResult` with only these fields. */
export interface PinpadActionResult {
  approved: boolean;
  outcome: 'approved' | 'terminal_error';
  message: string;
  raw: null;
  /** Shown under the message: the ports, the agent's ini and the port it looks in. */
  voucher: string;
}

export interface PinpadPortCheck {
  agente: SitefAgentAnswer;
  puertos: PinpadPort[];
}

export interface PinpadPortComparison {
  /** The agent looks where the pin pad is. */
  coincide: boolean;
  /** The one port recognised as a pin pad; null for none or several. */
  pinpad: PinpadPort | null;
  resultado: PinpadActionResult;
}

const result = (approved: boolean, message: string, voucher: string): PinpadActionResult => ({
  approved,
  outcome: approved ? 'approved' : 'terminal_error',
  message,
  raw: null,
  voucher,
});

function describePort(port: PinpadPort): string {
  const maker = [port.fabricante, port.producto].filter(Boolean).join(' ');
  return `${port.puerto}${maker ? ` — ${maker}` : ''}${port.pinpad ? '  ← pinpad' : ''}`;
}

function describeSetup(puertos: readonly PinpadPort[], agente: SitefAgentAnswer): string {
  const listing =
    puertos.length === 0
      ? 'El equipo no publica ningún puerto serie.'
      : ['Puertos del equipo:', ...puertos.map((p) => `  ${describePort(p)}`)].join('\n');
  if (!agente.ini) return listing;
  return `${listing}\n\nSiTef: ${agente.ini}\nBusca el pinpad en: ${agente.puerto ?? '(sin puerto)'}`;
}

/** Whether the agent looks where the pin pad is, and the words for the installer. */
export function comparePinpadPort(puertos: readonly PinpadPort[], agente: SitefAgentAnswer): PinpadPortComparison {
  const voucher = describeSetup(puertos, agente);
  const pinpads = puertos.filter((p) => p.pinpad);
  if (pinpads.length === 0) {
    return {
      coincide: false,
      pinpad: null,
      resultado: result(false, 'No se ve ningún pinpad conectado. Revise el cable USB y que el driver del pinpad esté instalado.', voucher),
    };
  }
  if (pinpads.length > 1) {
    return {
      coincide: false,
      pinpad: null,
      resultado: result(false, `Hay ${pinpads.length} pinpads conectados: deje sólo el de esta caja y vuelva a detectar.`, voucher),
    };
  }
  const pinpad = pinpads[0] as PinpadPort;
  if (!agente.ini) {
    return {
      coincide: false,
      pinpad,
      resultado: result(false, `El pinpad está en ${pinpad.puerto}, pero no se encuentra el programa de SiTef: ábralo una vez y vuelva a detectar.`, voucher),
    };
  }
  const looksIn = (agente.puerto ?? '').trim();
  if (looksIn.toUpperCase() === pinpad.puerto.toUpperCase()) {
    const closed = agente.corriendo ? '' : ' El programa de SiTef está cerrado: ábralo para cobrar.';
    return { coincide: true, pinpad, resultado: result(agente.corriendo, `El pinpad está en ${pinpad.puerto} y SiTef lo busca ahí.${closed}`, voucher) };
  }
  // A key without a value reads as no port too: "lo busca en ." says nothing.
  const elsewhere = looksIn === '' ? 'ningún puerto' : (agente.puerto as string);
  return {
    coincide: false,
    pinpad,
    resultado: result(false, `El pinpad está en ${pinpad.puerto}, pero SiTef lo busca en ${elsewhere}. Use «Corregir el puerto del pinpad».`, voucher),
  };
}

async function rememberedAgent(): Promise<string | null> {
  try {
    return await getLocalSetting(SITEF_AGENT_SETTING);
  } catch (cause) {
    console.warn('[pinpad]', 'no se pudo leer la ruta recordada del agente:', cause instanceof Error ? cause.message : cause);
    return null;
  }
}

/** The machine's ports and the agent, asked at once; a running agent's path is remembered. */
export async function pinpadPortCheck(): Promise<PinpadPortCheck> {
  const conocido = await rememberedAgent();
  const [{ puertos }, agente] = await Promise.all([pinpadPuertos(), sitefAgente(conocido)]);
  if (agente.corriendo && agente.ejecutable && agente.ejecutable !== conocido) {
    try {
      await setLocalSetting(SITEF_AGENT_SETTING, agente.ejecutable);
    } catch (cause) {
      console.warn('[pinpad]', 'no se pudo recordar la ruta del agente:', cause instanceof Error ? cause.message : cause);
    }
  }
  return { agente, puertos };
}

/** "Detectar el puerto del pinpad": changes nothing. */
export async function checkPinpadPort(): Promise<PinpadActionResult> {
  const { puertos, agente } = await pinpadPortCheck();
  return comparePinpadPort(puertos, agente).resultado;
}

/** "Corregir el puerto del pinpad": rewrites the agent's port when it differs, then restarts it. */
export async function repairPinpadPort(): Promise<PinpadActionResult> {
  const { puertos, agente } = await pinpadPortCheck();
  const { coincide, pinpad, resultado } = comparePinpadPort(puertos, agente);
  if (coincide || !pinpad || !agente.ini || !agente.ejecutable) return resultado;
  let backup: string;
  try {
    backup = await sitefCorregirPuerto({ ejecutable: agente.ejecutable, ini: agente.ini, puerto: pinpad.puerto });
  } catch (rejection) {
    const text = rejection instanceof Error ? rejection.message : String(rejection);
    console.warn('[pinpad]', 'no se pudo corregir el puerto del agente:', text);
    return result(false, `No se pudo corregir el puerto: ${text}`, resultado.voucher);
  }
  return result(
    true,
    `Listo: SiTef ahora busca el pinpad en ${pinpad.puerto}. Se reinició el programa de SiTef; espere unos segundos y use «Pruebas de comunicación».`,
    `${resultado.voucher}\n\nCopia del .ini anterior:\n${backup}`,
  );
}
