// The splash clock: when the page's script started. Imported first by main.tsx so the
// 2.5 s minimum counts from the start of the page, not from a guard's mounting.
export const SPLASH_MINIMUM_MS = 2500;

const scriptStartedAt = performance.now();

/** Milliseconds of the splash minimum still to wait (0 once it has passed). */
export const splashTimeLeft = (): number => Math.max(0, SPLASH_MINIMUM_MS - (performance.now() - scriptStartedAt));
