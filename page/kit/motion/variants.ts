// Bounce and stagger variants. Bounces travel `distance` px (default 720) with a
// stretch along the travel axis; entries use transitionIn, exits transitionOut.
import type { TargetAndTransition, Transition, Variants } from 'framer-motion';
import { transitionIn, transitionOut } from './transitions';

export type BounceName = 'in' | 'inUp' | 'inDown' | 'inLeft' | 'inRight' | 'out' | 'outUp' | 'outDown' | 'outLeft' | 'outRight';

export interface BounceOptions {
  distance?: number;
  transitionIn?: Transition;
  transitionOut?: Transition;
}

const initial = { opacity: 0 };

export function bounceVariants(name: BounceName, options: BounceOptions = {}): Variants {
  const d = options.distance ?? 720;
  const enter = transitionIn({ ...options.transitionIn });
  const exit = transitionOut({ ...options.transitionOut });
  // Travel from +d (or -d) through an overshoot to rest; `s` is the side's sign.
  const frames = (keyframes: Record<string, number[]>, transition: Transition): TargetAndTransition =>
    ({ ...keyframes, transition }) as TargetAndTransition;
  const stretch = (axis: 'x' | 'y') => (axis === 'y' ? 'scaleY' : 'scaleX');
  const travelIn = (axis: 'x' | 'y', s: 1 | -1): Variants => ({
    initial,
    animate: frames(
      {
        [axis]: [s * d, s * -24, s * 12, s * -4, 0],
        [stretch(axis)]: axis === 'y' ? [4, 0.9, 0.95, 0.985, 1] : [3, 1, 0.98, 0.995, 1],
        opacity: [0, 1, 1, 1, 1],
      },
      enter,
    ),
    exit: frames({ [axis]: [0, s * 12, s * -d], opacity: [1, 1, 0] }, exit),
  });
  const travelOut = (axis: 'x' | 'y', s: 1 | -1): Variants => ({
    animate: frames(
      { [axis]: [0, s * -12, s * d], [stretch(axis)]: [1, 0.985, axis === 'y' ? 3 : 2], opacity: [1, 1, 0] },
      exit,
    ),
  });
  switch (name) {
    case 'in':
      return {
        initial,
        animate: { scale: [0.3, 1.1, 0.9, 1.03, 0.97, 1], opacity: [0, 1, 1, 1, 1, 1], transition: enter },
        exit: { scale: [0.9, 1.1, 0.3], opacity: [1, 1, 0] },
      };
    case 'inUp':
      return travelIn('y', 1);
    case 'inDown':
      return travelIn('y', -1);
    case 'inLeft':
      return travelIn('x', -1);
    case 'inRight':
      return travelIn('x', 1);
    case 'out':
      return { animate: { scale: [0.9, 1.1, 0.3], opacity: [1, 1, 0], transition: exit } };
    case 'outUp':
      return travelOut('y', -1);
    case 'outDown':
      return travelOut('y', 1);
    case 'outLeft':
      return travelOut('x', -1);
    case 'outRight':
      return travelOut('x', 1);
  }
}

/** Children come in 0.05 s apart after 0.05 s, and leave in reverse order. */
export function staggerVariants(options: { staggerIn?: number; delayIn?: number; staggerOut?: number } = {}): Variants {
  return {
    animate: {
      transition: { staggerChildren: options.staggerIn ?? 0.05, delayChildren: options.delayIn ?? 0.05 },
    },
    exit: { transition: { staggerChildren: options.staggerOut ?? 0.05, staggerDirection: -1 } },
  };
}
