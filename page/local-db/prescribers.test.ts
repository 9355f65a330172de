// Physicians and the clinical-condition catalogue over real SQLite: replacement
// without a gap, search by name, registration or identity number.
import { describe, expect, test } from 'vitest';
import { addLocalClinicalCondition, listLocalClinicalConditions, replaceLocalClinicalConditions } from './clinical-conditions';
import { execute, select } from './db';
import { replaceLocalPrescribers, searchLocalPrescribers } from './prescribers';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

describe('prescribers', () => {
  const PAEZ = { id: 'm1', fullName: 'Dra. María Páez', mppsNumber: '45.678', nationalId: 'V-12.345.678', specialty: 'Pediatría' };
  const RUIZ = { id: 'm2', fullName: 'Dr. Luis Ruiz', mppsNumber: '11.111', nationalId: 'V-9.876.543', specialty: null };

  test.each([
    { text: 'paez', found: ['m1'] },
    { text: 'PEDIATRIA', found: ['m1'] },
    { text: '45.678', found: ['m1'] },
    { text: 'v-9.876', found: ['m2'] },
    { text: 'dr', found: ['m2', 'm1'] }, // by name
    { text: '   ', found: [] },
  ])('"$text" finds $found', async ({ text, found }) => {
    await replaceLocalPrescribers([PAEZ, RUIZ]);
    expect((await searchLocalPrescribers(text)).map((p) => p.id)).toEqual(found);
  });

  test('rows without search text match on the raw columns; the limit holds', async () => {
    await execute("INSERT INTO prescribers (id, full_name, mpps_number) VALUES ('old', 'Dr. Antiguo', '777')");
    expect((await searchLocalPrescribers('777')).map((p) => p.id)).toEqual(['old']);
    await replaceLocalPrescribers([PAEZ, RUIZ]);
    expect(await searchLocalPrescribers('dr', 1)).toHaveLength(1);
  });

  test('a replacement drops who left; one that fails midway keeps the old list whole', async () => {
    await replaceLocalPrescribers([PAEZ, RUIZ]);
    await replaceLocalPrescribers([{ ...RUIZ, fullName: 'Dr. Luis Ruiz Díaz' }]);
    expect(await select('SELECT id, full_name FROM prescribers')).toEqual([{ id: 'm2', full_name: 'Dr. Luis Ruiz Díaz' }]);
    const broken = { id: 'm3', fullName: null as unknown as string };
    await expect(replaceLocalPrescribers([PAEZ, broken])).rejects.toThrow();
    expect(await select('SELECT id FROM prescribers')).toEqual([{ id: 'm2' }]);
  });
});

describe('clinical conditions', () => {
  test('replace, list active ones by type then name, add one', async () => {
    await replaceLocalClinicalConditions([
      { id: 'c1', type: 'chronic', name: 'Hipertensión', isSeed: true },
      { id: 'a2', type: 'allergy', name: 'Sulfas', isActive: null },
      { id: 'a1', type: 'allergy', name: 'Penicilina' },
      { id: 'a3', type: 'allergy', name: 'Látex', isActive: false },
    ]);
    await addLocalClinicalCondition({ id: 'c0', type: 'chronic', name: 'Asma' });
    expect(await listLocalClinicalConditions()).toEqual([
      { id: 'a1', type: 'allergy', name: 'Penicilina', is_seed: 0, is_active: 1 },
      { id: 'a2', type: 'allergy', name: 'Sulfas', is_seed: 0, is_active: 1 },
      { id: 'c0', type: 'chronic', name: 'Asma', is_seed: 0, is_active: 1 },
      { id: 'c1', type: 'chronic', name: 'Hipertensión', is_seed: 1, is_active: 1 },
    ]);
    await replaceLocalClinicalConditions([{ id: 'a1', type: 'allergy', name: 'Penicilina' }]);
    expect(await select('SELECT id FROM clinical_conditions')).toEqual([{ id: 'a1' }]);
  });
});
