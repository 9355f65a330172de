// The contingency context read from the back-end simulator on loopback, and the
// numbering of pre-printed forms.
import { expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { demoData } from '../../simulators/backend/demo-data';
import { testSeed, TEST_BRANCH } from '../../simulators/backend/testing';
import {
  CAUSALES_DE_CONTINGENCIA,
  contingenciaSchema,
  fetchContingencia,
  formatContingencyNumber,
  formatControlNumber,
  nextContingencyForm,
  type ContingencyBatch,
} from './contingency';

const batch = (siguiente: string): ContingencyBatch => ({ series: 'A', siguiente, numberFrom: 100, controlFrom: 5000, controlPrefix: '00' });

const fx = useClientFixture(() => testSeed({
  reference: { contingency: { [TEST_BRANCH]: { lotes: [{ ...batch('A-120'), controlFrom: '5000' }], causales: [{ clave: 'exportacion', rotulo: 'Exportación' }] } } },
}));

test('the branch context: its batches (numbers sent as text read as numbers), causes and machine', async () => {
  expect(await fetchContingencia()).toEqual({
    estado: 'operativa',
    lotes: [batch('A-120')],
    causales: [{ clave: 'exportacion', rotulo: 'Exportación' }],
    maquina: { serial: null, registro: null },
  });
});

test('no context when the back end does not answer', async () => {
  await fx.sim.arm({ route: 'GET /v1/caja/maquina-fiscal/contingencia', drop: true });
  expect(await fetchContingencia()).toBeNull();
});

test.each([
  { siguiente: 'A-120', form: { series: 'A', number: '120', control: '5020' } },
  { siguiente: 'A-00000100', form: { series: 'A', number: '100', control: '5000' } },
  { siguiente: 'A-', form: { series: 'A', number: '', control: '' } },
  { siguiente: 'A-0', form: { series: 'A', number: '', control: '' } },
])('next form of a batch at $siguiente', ({ siguiente, form }) => {
  expect(nextContingencyForm(batch(siguiente))).toEqual(form);
});

test('form and control numbers are padded to 8', () => {
  expect(nextContingencyForm(null)).toEqual({ series: '', number: '', control: '' });
  expect(formatContingencyNumber(' a ', 120)).toBe('A-00000120');
  expect(formatControlNumber('00', '5020')).toBe('00-00005020');
  expect(formatControlNumber('', 5020)).toBe('00005020');
});

test('the demo branch: the seven causes and one fresh batch whose first form is A-00000101, control 00-00005101', () => {
  const demo = demoData();
  const branch = demo.branches[0]?.id ?? '';
  const context = contingenciaSchema.parse(demo.reference?.contingency?.[branch]);
  expect(context.causales).toEqual(CAUSALES_DE_CONTINGENCIA);
  const form = nextContingencyForm(context.lotes[0]);
  expect([formatContingencyNumber(form.series, form.number), formatControlNumber(context.lotes[0]?.controlPrefix, form.control)])
    .toEqual(['A-00000101', '00-00005101']);
});
