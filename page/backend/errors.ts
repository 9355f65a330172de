// The classifiers every caller uses to choose between local data (or the queue)
// and showing a back-end failure. Each takes any thrown value.
import { isAxiosError } from 'axios';
import { OFFLINE_MESSAGE } from './messages';

const MAX_CAUSE_DEPTH = 8;

interface ErrorLike {
  code?: unknown;
  message?: unknown;
  response?: { status?: unknown; data?: unknown };
  cause?: unknown;
}

/** `e` and its `cause` chain, `e` first, at most 8 levels. */
export function causeChain(e: unknown): ErrorLike[] {
  const levels: ErrorLike[] = [];
  let current: unknown = e;
  while (levels.length < MAX_CAUSE_DEPTH && typeof current === 'object' && current !== null) {
    levels.push(current as ErrorLike);
    current = (current as ErrorLike).cause;
  }
  return levels;
}

function isNetworkLevel(level: ErrorLike): boolean {
  return (
    level.code === 'ERR_NETWORK' ||
    level.message === 'Network Error' ||
    level.message === OFFLINE_MESSAGE ||
    (isAxiosError(level) && !level.response)
  );
}

/** No HTTP answer: no network, a dropped connection or a time-out. */
export function isNetworkError(e: unknown): boolean {
  return causeChain(e).some(isNetworkLevel);
}

/** The status of `e`'s own answer (its causes are not consulted). */
export function getHttpStatus(e: unknown): number | undefined {
  const status = typeof e === 'object' && e !== null ? (e as ErrorLike).response?.status : undefined;
  return typeof status === 'number' ? status : undefined;
}

export function isServerUnavailable(e: unknown): boolean {
  const status = getHttpStatus(e);
  return status === 502 || status === 503 || status === 504;
}

/** A time-out without an answer: there is a network, the server is not answering in time. */
export function isServerSlow(e: unknown): boolean {
  for (const level of causeChain(e)) {
    if (level.code === 'ERR_NETWORK' || level.message === 'Network Error') return false;
    if (level.code === 'ECONNABORTED' || level.code === 'ETIMEDOUT') return !level.response;
  }
  return false;
}

/** Test this before `isNetworkError` to tell a slow server from a lost network. */
export function isServerTardando(e: unknown): boolean {
  return isServerSlow(e) || isServerUnavailable(e);
}

/** Fall back to local data or queue the operation; any other failure is shown. */
export function isRetryableBackendError(e: unknown): boolean {
  if (isNetworkError(e)) return true;
  const status = getHttpStatus(e);
  return status !== undefined && status >= 500;
}
