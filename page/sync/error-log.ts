// What the till tells the back end's error log: a rejected upload (once, on its first
// rejection) and other failures worth a look at the office. Reporting never fails its caller.
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isNetworkError, isServerTardando } from '../backend/errors';

const MESSAGE_LIMIT = 4000;
// Statuses that say nothing about the row: a session, a permission, a time-out, a rate limit.
const NOT_ABOUT_THE_ROW = new Set([401, 403, 408, 429]);

export interface ErrorLogEntry {
  source: string;
  level?: string;
  code?: string;
  message: string;
  context?: Record<string, unknown>;
  terminalId?: string | null;
}

export async function reportErrorLog(entry: ErrorLogEntry): Promise<void> {
  try {
    await apiClient.post(API_ENDPOINTS.errorLogs, {
      source: entry.source,
      level: entry.level ?? 'error',
      code: entry.code,
      message: entry.message.slice(0, MESSAGE_LIMIT),
      context: entry.context,
      terminalId: entry.terminalId ?? null,
    });
  } catch {
    // The log is a courtesy to the office: a lost report must not stop an upload.
  }
}

/** The back end answered and refused this row (not a session, permission or rate matter). */
export function isServerRejection(failure: unknown): boolean {
  if (isNetworkError(failure) || isServerTardando(failure)) return false;
  const status = getHttpStatus(failure);
  return status !== undefined && !NOT_ABOUT_THE_ROW.has(status);
}

export const failureMessage = (failure: unknown, fallback: string): string =>
  failure instanceof Error && failure.message ? failure.message : fallback;

/** Only a row's first rejection reaches the log: later passes refused again stay quiet. */
export async function reportFirstRejection(r: {
  earlierError: unknown;
  failure: unknown;
  what: string;
  context: Record<string, unknown>;
  terminalId?: string | null;
}): Promise<void> {
  if (r.earlierError || !isServerRejection(r.failure)) return;
  await reportErrorLog({
    source: 'sync',
    message: `El servidor no aceptó ${r.what}: ${failureMessage(r.failure, 'sin detalle')}`,
    context: r.context,
    terminalId: r.terminalId,
  });
}
