// The application's identity as the host reports it.
import { z } from 'zod';
import { invokeAs } from './invoke';

export const getVersion = (): Promise<string> => invokeAs(z.string(), 'app|version');
export const getName = (): Promise<string> => invokeAs(z.string(), 'app|name');
