// Entry and exit timings of the kit's motion; options merge over the defaults.
import type { Transition } from 'framer-motion';

export const MOTION_EASE = [0.43, 0.13, 0.23, 0.96] as const;

/** Seconds. */
export const transitionIn = (options?: Transition): Transition => ({ duration: 0.64, ease: MOTION_EASE, ...options });
export const transitionOut = (options?: Transition): Transition => ({ duration: 0.48, ease: MOTION_EASE, ...options });
