// The terminal's settings as the bootstrap leaves them, over the real schema.
import { expect, test, vi } from 'vitest';
import { execute } from '../local-db/db';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { readTerminalSettings } from './card-terminal-settings';

useLocalDb();

test.each([
  { asks: null, acquirer: null, want: { asksAccountOnScreen: true, batchAcquirer: 'platco' } },
  { asks: ' FALSE ', acquirer: ' consorcio ', want: { asksAccountOnScreen: false, batchAcquirer: 'consorcio' } },
  { asks: 'no', acquirer: 'Consorcio', want: { asksAccountOnScreen: true, batchAcquirer: 'platco' } },
])('asks $asks, acquirer $acquirer', async ({ asks, acquirer, want }) => {
  if (asks !== null) await setLocalSetting('pos_terminal_asks_account', asks);
  if (acquirer !== null) await setLocalSetting('pos_terminal_batch_acquirer', acquirer);
  expect(await readTerminalSettings()).toEqual(want);
});

test('settings that cannot be read leave the account to the dialog', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await execute('DROP TABLE app_settings');
  expect(await readTerminalSettings()).toEqual({ asksAccountOnScreen: false, batchAcquirer: 'platco' });
  vi.restoreAllMocks();
});
