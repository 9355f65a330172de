// The cart's product record from local rows, with the counter's switches read from real SQLite.
import { beforeEach, describe, expect, test } from 'vitest';
import { findLocalProductsByIds, type LocalProductRow } from '../local-db/catalogue';
import { execute } from '../local-db/db';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { loadTaxRates, resetTaxRatesForTests } from '../payments/tax-rates';
import {
  chronicDailyDose, dailyDoseField, formatDailyDose, formatYearMonth, parseDailyDose, SERVICE_STOCK,
  shouldAskDailyDose, toCartProduct,
} from './cart-product';
import { loadMandatoryScan, loadSellByWeight, resetCounterFlagsForTests } from './counter-flags';

useLocalDb();

beforeEach(() => {
  resetCounterFlagsForTests();
  resetTaxRatesForTests();
});

const BASE: LocalProductRow = {
  id: 'abcdef123', ean: null, internal_code: null, description: 'Losartán 50 mg', short_name: null,
  category_id: 'cat-1', category_name: 'Cardio', brand_id: null, brand_name: null, presentation: null,
  tax_type: 'exempt', pmvp: null, requires_recipe: 0, is_controlled: 0, is_antibiotic: 0, sells_fractioned: 0,
  units_per_package: null, unit_of_measure: 'UND', product_type: null, is_active: 1, is_chronic_use: 0,
  daily_dose: null, sells_without_scan: 0, current_price_usd: null, active_ingredients: null,
  therapeutic_uses: null, atc_code: null, updated_at: '2025-01-01', total_stock: 7, stock_other_branches: 0,
  ubicaciones: null, barcodes_csv: null,
};

async function flags(settings: Record<string, string | undefined>) {
  for (const [key, value] of Object.entries(settings)) if (value !== undefined) await setLocalSetting(key, value);
  await Promise.all([loadSellByWeight(), loadMandatoryScan(), loadTaxRates()]);
}

describe('toCartProduct', () => {
  test.each([
    { name: 'sku is the first barcode, trimmed; codes gather barcodes, EAN and internal code',
      row: { barcodes_csv: ' 7591 , ,7592', ean: ' 7593 ', internal_code: 'INT-9 ' },
      want: { sku: '7591', codigos: ['7591', '7592', '7593', 'INT-9'], hasBarcode: true } },
    { name: 'without barcodes the EAN is the sku', row: { ean: '7593', internal_code: 'INT-9' },
      want: { sku: '7593', codigos: ['7593', 'INT-9'], hasBarcode: true } },
    { name: 'then the internal code, and it alone never asks for a scan', row: { internal_code: 'INT-9', ean: '  ' },
      want: { sku: 'INT-9', codigos: ['INT-9'], hasBarcode: false } },
    { name: 'with no code at all the id\'s first 6 characters', row: {},
      want: { sku: 'abcdef', codigos: [], hasBarcode: false } },
    { name: 'mandatory scanning off: nothing must be scanned', row: { ean: '7593' },
      settings: { pos_escaneo_obligatorio: 'no' }, want: { hasBarcode: false } },
    { name: 'sold fractioned is typed', row: { ean: '7593', sells_fractioned: 1 }, want: { hasBarcode: false } },
    { name: 'marked to sell without scanning is typed', row: { ean: '7593', sells_without_scan: 1 }, want: { hasBarcode: false } },
    { name: 'a kilogram product without the weight switch: whole units, scanned', row: { ean: '7593', unit_of_measure: 'KG' },
      want: { decimales: 0, hasBarcode: true } },
    { name: 'a kilogram product with the weight switch: 3 decimals, typed', row: { ean: '7593', unit_of_measure: 'kg' },
      settings: { pos_sell_by_weight: 'si' }, want: { decimales: 3, hasBarcode: false } },
    { name: 'the weight switch leaves units alone', row: { unit_of_measure: 'UND' },
      settings: { pos_sell_by_weight: 'si' }, want: { decimales: 0 } },
    { name: 'a service never runs out of stock', row: { product_type: 'service', total_stock: 0 },
      want: { esServicio: true, stock: SERVICE_STOCK } },
    { name: 'a priced product with its names and general VAT',
      row: { current_price_usd: 4.5, short_name: 'LOSAR', presentation: 'Caja x 30', brand_name: 'Genven', tax_type: 'general' },
      want: { price: 4.5, hasPrice: true, shortName: 'LOSAR', presentation: 'Caja x 30', lab: 'Genven', vatRate: 0.16 } },
    { name: 'no price reads 0 without a price; empty texts stay empty',
      row: {}, want: { price: 0, hasPrice: false, shortName: null, presentation: '', lab: '', vatRate: 0, stock: 7,
        emoji: '📦', color: '#94a3b8', categoryId: 'cat-1' } },
    { name: 'locations with a usual one', row: { ubicaciones: 'A1;B2, C3' },
      want: { ubicaciones: ['B2', 'C3'], ubicacionHabitual: 'A1' } },
    { name: 'locations without a usual one', row: { ubicaciones: ';B2' },
      want: { ubicaciones: ['B2'], ubicacionHabitual: null } },
    { name: 'a location text without ";" is all codes', row: { ubicaciones: 'D4,E5' },
      want: { ubicaciones: ['D4', 'E5'], ubicacionHabitual: null } },
    { name: 'clinical flags, ingredients, ATC and uses',
      row: { requires_recipe: 1, is_controlled: 1, is_antibiotic: 1, is_chronic_use: 1, daily_dose: 1.5,
        active_ingredients: 'Losartán', atc_code: 'C09CA01', therapeutic_uses: ' Antihipertensivo | Nefroprotector ' },
      want: { requiresRx: true, isControlled: true, isAntibiotic: true, isChronicUse: true, dailyDose: 1.5,
        activo: 'Losartán', atc: 'C09CA01', accionTerapeutica: 'Antihipertensivo · Nefroprotector',
        tags: ['Antihipertensivo', 'Nefroprotector'] } },
  ])('$name', async ({ row, settings, want }) => {
    await flags(settings ?? {});
    expect(toCartProduct({ ...BASE, ...row } as LocalProductRow)).toMatchObject(want);
  });

  test('absent fields stay absent: no ingredients, uses or locations', () => {
    const product = toCartProduct({ ...BASE, ubicaciones: ';  , ' });
    for (const key of ['activo', 'atc', 'accionTerapeutica', 'tags', 'ubicaciones', 'ubicacionHabitual', 'discount']) {
      expect(product).not.toHaveProperty(key);
    }
  });

  test('a stored product with its primary barcode, locations and stock reads into the record', async () => {
    await execute(`INSERT INTO products (id, description, ean, current_price_usd, tax_type) VALUES ('p1', 'Atamel', '111', 2, 'general')`);
    await execute(`INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES ('b1', 'p1', '222', 0), ('b2', 'p1', '333', 1)`);
    await execute(`INSERT INTO product_locations (product_id, branch_id, codes, habitual) VALUES ('p1', 'br', 'A1,B2', 'A1')`);
    await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES ('l1', 'p1', 'br', 4)`);
    await flags({});
    const [row] = await findLocalProductsByIds(['p1'], 'br');
    expect(toCartProduct(row!)).toMatchObject({
      sku: '333', codigos: ['333', '222', '111'], hasBarcode: true, stock: 4, price: 2, vatRate: 0.16,
      ubicaciones: ['A1', 'B2'], ubicacionHabitual: 'A1',
    });
  });
});

describe('daily dose', () => {
  test.each([
    { value: '1,5', dose: 1.5 },
    { value: '.5', dose: 0.5 },
    { value: '2.', dose: 2 },
    { value: ' 1.25 ', dose: 1.25 },
    { value: '100', dose: 100 },
    { value: 2.00049, dose: 2 },
    { value: '0', dose: null },
    { value: '0.0004', dose: null },
    { value: '150', dose: null },
    { value: 100.5, dose: null },
    { value: '1.2.3', dose: null },
    { value: '1,2,3', dose: null },
    { value: '-1', dose: null },
    { value: '1e1', dose: null },
    { value: '', dose: null },
    { value: null, dose: null },
    { value: Number.NaN, dose: null },
  ])('parseDailyDose($value) = $dose', ({ value, dose }) => expect(parseDailyDose(value)).toBe(dose));

  test('formatting and the sale line field', () => {
    expect([formatDailyDose(1.5), formatDailyDose('abc'), formatYearMonth('2027-03'), formatYearMonth('03/2027')])
      .toEqual(['1,5', '', '03/2027', '03/2027']);
    const chronic = { isChronicUse: true, dailyDose: 2 };
    expect([chronicDailyDose(chronic), chronicDailyDose({ ...chronic, isChronicUse: false })]).toEqual([2, null]);
    expect([shouldAskDailyDose(chronic, true), shouldAskDailyDose(chronic, true, true), shouldAskDailyDose(chronic, false)])
      .toEqual([true, false, false]);
    expect([dailyDoseField(chronic, true), dailyDoseField(chronic, false), dailyDoseField({ ...chronic, dailyDose: null }, true)])
      .toEqual([{ dailyDose: 2 }, {}, {}]);
  });
});
