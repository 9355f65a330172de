// The fiscal printer's host commands: the serial readers (status, report, port detection)
// and the companion program's runs (emit, config, run, X, Z). Each answers one JSON text,
// parsed here; nothing here queues calls or knows what the figures mean.
import { z } from 'zod';
import { invokeJsonText } from './invoke';

const TAG = '[impresora fiscal]';

/** A number the printer may send as a number or a numeric text; anything else reads as absent. */
const looseNumber = z.preprocess(
  (v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v),
  z.number().finite().optional().catch(undefined),
);
const text = z.string().optional().catch(undefined);

export const FiscalStatusAnswerSchema = z.looseObject({ ok: z.boolean(), message: text });
export type FiscalStatusAnswer = z.infer<typeof FiscalStatusAnswerSchema>;

/** X or Z report figures as the printer sent them; `toFiscalReport` reads the keys by name. */
export const FiscalReportAnswerSchema = z.looseObject({ ok: z.boolean(), message: text });
export type FiscalReportAnswer = z.infer<typeof FiscalReportAnswerSchema>;

export const SidecarEmitResultSchema = z.looseObject({
  success: z.boolean(),
  invoice_number: z.union([z.string(), z.number()]).nullish().catch(null),
  message: z.string().catch(''),
  error: looseNumber,
  status: looseNumber,
});
export type SidecarEmitResult = z.infer<typeof SidecarEmitResultSchema>;

export const SidecarConfigResultSchema = z.looseObject({
  ok: z.boolean(),
  sent: z.number().catch(0),
  error: looseNumber,
  message: z.string().catch(''),
});
export type SidecarConfigResult = z.infer<typeof SidecarConfigResultSchema>;

export const SidecarRunResultSchema = z.looseObject({
  ok: z.boolean(),
  printer_connected: z.boolean().catch(false),
  port_opened: z.boolean().catch(false),
  status: looseNumber,
  error: looseNumber,
  send_result: z.unknown().optional(),
  message: z.string().catch(''),
});
export type SidecarRunResult = z.infer<typeof SidecarRunResultSchema>;

export const DetectPortsResultSchema = z.looseObject({
  ok: z.boolean(),
  ports: z.array(z.looseObject({
    name: z.string(),
    is_fiscal: z.boolean().catch(false),
    serial: z.string().nullish().catch(null),
  })).catch([]),
  recommended: z.string().nullish().catch(null),
  message: z.string().catch(''),
});
export type DetectPortsResult = z.infer<typeof DetectPortsResultSchema>;

export const hkaStatus = (port: string) => invokeJsonText(FiscalStatusAnswerSchema, 'hka_status', { port }, TAG);

export const hkaReport = (port: string, kind: 'X' | 'Z') =>
  invokeJsonText(FiscalReportAnswerSchema, 'hka_report', { port, kind }, TAG);

export const hkaDetectPorts = (targetSerial: string | null) =>
  invokeJsonText(DetectPortsResultSchema, 'hka_detect_ports', { targetSerial }, TAG);

export const hkaEmit = (port: string, commands: readonly string[]) =>
  invokeJsonText(SidecarEmitResultSchema, 'hka_emit', { port, commands }, TAG);

export const hkaConfig = (port: string, commands: readonly string[]) =>
  invokeJsonText(SidecarConfigResultSchema, 'hka_config', { port, commands }, TAG);

/** Tests the connection; with `cmd`, also sends that one raw command. */
export const hkaRun = (port: string, cmd: string | null = null) =>
  invokeJsonText(SidecarRunResultSchema, 'hka_run', cmd === null ? { port } : { port, cmd }, TAG);

export const hkaPrintX = (port: string) => invokeJsonText(FiscalReportAnswerSchema, 'hka_print_x', { port }, TAG);

export const hkaCloseZ = (port: string) => invokeJsonText(FiscalReportAnswerSchema, 'hka_close_z', { port }, TAG);
