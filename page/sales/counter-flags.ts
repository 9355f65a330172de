// The counter's switches from `app_settings`, held in memory: sell by weight,
// mandatory scanning and the three "omit" switches. A failed read keeps the value.
import { getLocalSetting } from '../local-db/settings';
import { isNotFalsySetting, isTruthySetting } from '../model/setting-values';

interface CounterFlags {
  sellByWeight: boolean;
  omitIgtf: boolean;
  omitCardDetails: boolean;
  omitPrescriptions: boolean;
  scanRequired: boolean;
}

const DEFAULT_FLAGS: Readonly<CounterFlags> = Object.freeze({
  sellByWeight: false,
  omitIgtf: false,
  omitCardDetails: false,
  omitPrescriptions: false,
  scanRequired: true,
});

let flags: CounterFlags = { ...DEFAULT_FLAGS };

async function keepOnFailure(what: string, load: () => Promise<Partial<CounterFlags>>): Promise<void> {
  try {
    // Read first, then merge: loads that run together must not undo each other.
    const loaded = await load();
    flags = { ...flags, ...loaded };
  } catch (error) {
    console.error(`[ajustes] no se pudo leer ${what}:`, error);
  }
}

export async function loadSellByWeight(): Promise<void> {
  await keepOnFailure('pos_sell_by_weight', async () => ({
    sellByWeight: isTruthySetting(await getLocalSetting('pos_sell_by_weight')),
  }));
}

export const isSellByWeight = (): boolean => flags.sellByWeight;

export async function loadOmitFlags(): Promise<void> {
  await keepOnFailure('las opciones de omitir', async () => {
    const [igtf, card, prescriptions] = await Promise.all([
      getLocalSetting('pos_omit_igtf'),
      getLocalSetting('pos_omit_card_details'),
      getLocalSetting('pos_omit_prescriptions'),
    ]);
    return {
      omitIgtf: isTruthySetting(igtf),
      omitCardDetails: isTruthySetting(card),
      omitPrescriptions: isTruthySetting(prescriptions),
    };
  });
}

export const omitCardDetails = (): boolean => flags.omitCardDetails;
export const omitPrescriptions = (): boolean => flags.omitPrescriptions;

/** Whether a payment method marked for IGTF charges it at this till. */
export const chargesIgtf = (methodChargesIgtf: boolean): boolean => methodChargesIgtf && !flags.omitIgtf;

export async function loadMandatoryScan(): Promise<void> {
  await keepOnFailure('pos_escaneo_obligatorio', async () => ({
    scanRequired: isNotFalsySetting(await getLocalSetting('pos_escaneo_obligatorio')),
  }));
}

export const isScanRequired = (): boolean => flags.scanRequired;

/** Test hook: back to the defaults, as at page start. */
export function resetCounterFlagsForTests(): void {
  flags = { ...DEFAULT_FLAGS };
}
