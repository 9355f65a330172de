// The one window: full screen on and off, and its inner size in pixels.
import { z } from 'zod';
import { invoke, invokeAs } from './invoke';

const SizeSchema = z.object({ width: z.number(), height: z.number() });
export type WindowSize = z.infer<typeof SizeSchema>;

export const isFullscreen = (): Promise<boolean> => invokeAs(z.boolean(), 'window|is_fullscreen');

export async function setFullscreen(value: boolean): Promise<void> {
  await invoke('window|set_fullscreen', { value });
}

export const innerSize = (): Promise<WindowSize> => invokeAs(SizeSchema, 'window|inner_size');
