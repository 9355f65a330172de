// The pin pad's host commands: the machine's serial ports with the pin pad recognised,
// the card agent's executable, ini and port, and the repair (ini rewritten, agent
// restarted). Answers are parsed here; comparing ports and wording results is the
// providers' work.
import { z } from 'zod';
import { invokeAs, invokeJsonText } from './invoke';

const TAG = '[pinpad]';

export const PinpadPortSchema = z.object({
  puerto: z.string(),
  usb: z.boolean(),
  vid: z.number().int().nullable(),
  pid: z.number().int().nullable(),
  fabricante: z.string(),
  producto: z.string(),
  pinpad: z.boolean(),
});
export type PinpadPort = z.infer<typeof PinpadPortSchema>;

export const PinpadPortsAnswerSchema = z.object({ puertos: z.array(PinpadPortSchema) });
export type PinpadPortsAnswer = z.infer<typeof PinpadPortsAnswerSchema>;

export const SitefAgentAnswerSchema = z.object({
  /** True only when the path came from the running process. */
  corriendo: z.boolean(),
  ejecutable: z.string().nullable(),
  ini: z.string().nullable(),
  /** Porta of [PinPad], trimmed; "" when the key has no value; null when missing or unreadable. */
  puerto: z.string().nullable(),
});
export type SitefAgentAnswer = z.infer<typeof SitefAgentAnswerSchema>;

/** The serial ports in the system's order; a failed listing is an empty list, never a rejection. */
export const pinpadPuertos = () => invokeJsonText(PinpadPortsAnswerSchema, 'pinpad_puertos', {}, TAG);

/** The agent: the running one, else `conocido` (the last path seen running) when it is still there. */
export const sitefAgente = (conocido: string | null) =>
  invokeJsonText(SitefAgentAnswerSchema, 'sitef_agente', { conocido }, TAG);

/** Rewrites the port in the agent's CliSitef.ini and restarts the agent; answers the backup's path. */
export const sitefCorregirPuerto = (args: { ini: string; ejecutable: string; puerto: string }) =>
  invokeAs(z.string(), 'sitef_corregir_puerto', args);
