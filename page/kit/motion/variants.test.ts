// Bounce presets: each side travels in from its own edge and rests at 0, and
// option timings merge over the defaults instead of replacing them.
import { expect, test } from 'vitest';
import { transitionIn } from './transitions';
import { bounceVariants } from './variants';

test.each([
  { name: 'inUp', axis: 'y', from: 720 },
  { name: 'inDown', axis: 'y', from: -720 },
  { name: 'inLeft', axis: 'x', from: -720 },
  { name: 'inRight', axis: 'x', from: 720 },
] as const)('$name travels $axis from $from to 0', ({ name, axis, from }) => {
  const path = (bounceVariants(name).animate as Record<string, number[]>)[axis]!;
  expect(path[0]).toBe(from);
  expect(path.at(-1)).toBe(0);
});

test('distance and timings are options over the defaults', () => {
  const variants = bounceVariants('inUp', { distance: 100, transitionIn: { duration: 1 } });
  const animate = variants.animate as { y: number[]; transition: object };
  expect(animate.y[0]).toBe(100);
  expect(animate.transition).toEqual({ ...transitionIn(), duration: 1 });
});
