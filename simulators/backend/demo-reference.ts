// The demo's small reference sets: the branch's letterhead, quotes, physicians,
// clinical conditions, promotions, settings, rates (dollar, euro and the replacement
// rate), bank holidays and bank accounts. Dates follow `now`; the rest is fixed.
import type { SeedRate } from './state';
import type { SeedReference } from './reference';

const DAY_MS = 86_400_000;

/** The Caracas calendar day `daysBack` days before `now`, YYYY-MM-DD. */
function caracasDay(now: Date, daysBack = 0): string {
  return new Date(now.getTime() - 4 * 3600_000 - daysBack * DAY_MS).toISOString().slice(0, 10);
}

/** USD and EUR at the central bank's rate for yesterday and today, and two replacement rates. */
export function demoRates(now: Date): SeedRate[] {
  return [
    { rate: 118.4567, effectiveDate: caracasDay(now, 1), source: 'BCV' },
    { rate: 118.9213, effectiveDate: caracasDay(now), source: 'BCV' },
    { rate: 128.3310, effectiveDate: caracasDay(now, 1), source: 'BCV', currencyFrom: 'EUR' },
    { rate: 128.9042, effectiveDate: caracasDay(now), source: 'BCV', currencyFrom: 'EUR' },
    { rate: 131.5, effectiveDate: caracasDay(now, 1), source: 'REPOSICION' },
    { rate: 132.25, effectiveDate: caracasDay(now), source: 'REPOSICION' },
  ];
}

// A 1 × 1 transparent PNG: enough for a letterhead that carries an image.
const TINY_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

const PHYSICIANS: [string, string, string][] = [
  ['Dra. Mariela Contreras', '45.812', 'Medicina interna'],
  ['Dr. Gustavo Ledezma', '38.207', 'Pediatría'],
  ['Dra. Yolimar Sifontes', '51.033', 'Cardiología'],
  ['Dr. Ernesto Paredes', '29.664', 'Traumatología'],
  ['Dra. Carolina Bastidas', '47.190', 'Ginecología'],
  ['Dr. Julio César Moncada', '33.418', 'Medicina general'],
  ['Dra. Fabiola Rengifo', '52.776', 'Dermatología'],
  ['Dr. Andrés Eloy Tovar', '41.905', 'Neumonología'],
];

const CONDITIONS: [string, string][] = [
  ['allergy', 'Penicilina'],
  ['allergy', 'Sulfas'],
  ['allergy', 'AINE'],
  ['allergy', 'Látex'],
  ['chronic', 'Hipertensión arterial'],
  ['chronic', 'Diabetes tipo 2'],
  ['chronic', 'Asma'],
  ['chronic', 'Hipotiroidismo'],
];

export function demoReference(branchId: string, now: Date): SeedReference {
  const daysAgo = (days: number) => new Date(now.getTime() - days * DAY_MS).toISOString();
  const quote = (n: number, days: number, name: string, doc: string | null, items: [string, number, number][]) => ({
    id: `cot-demo-${n}`,
    quoteNumber: `COT-${String(n).padStart(6, '0')}`,
    branchId,
    customerId: null,
    issueDate: daysAgo(days),
    validUntil: daysAgo(days - 15),
    recipientName: name,
    recipientDoc: doc,
    status: 'issued',
    totalUsd: items.reduce((sum, [, qty, price]) => sum + qty * price, 0),
    exchangeRateUsdBs: 118.9213,
    currency: 'USD',
    items: items.map(([productId, quantity, unitPriceUsd], i) => ({
      id: `cot-demo-${n}-${i + 1}`, productId, description: `Producto ${productId}`, quantity, unitPriceUsd, vatRate: 0.16, discountPercent: 0,
      subtotalUsd: Math.round(quantity * unitPriceUsd * 100) / 100,
    })),
  });
  return {
    branchDetails: {
      [branchId]: {
        legalName: 'Farmacia Quorvane Centro, C.A.',
        phone: '0212-555-0142',
        email: 'centro@quorvane.demo',
        cityState: 'Caracas, Distrito Capital',
        logoBase64: TINY_PNG,
        stampBase64: TINY_PNG,
      },
    },
    quotes: [
      quote(1, 2, 'Clínica Santa Inés', 'J-30555111-2', [['p-0001', 10, 2.4], ['p-0004', 5, 3.1]]),
      quote(2, 20, 'María Teresa Abreu', 'V-14222333', [['p-0010', 2, 6.75]]),
      quote(3, 45, 'Ambulatorio El Valle', 'G-20001234-5', [['p-0020', 30, 1.9]]),
      // Older than the till asks for: never pulled.
      quote(4, 120, 'Colegio San Judas', null, [['p-0030', 12, 4.5]]),
    ],
    prescribers: [
      ...PHYSICIANS.map(([fullName, mppsNumber, specialty], i) => ({
        id: `med-${i + 1}`, fullName, mppsNumber, nationalId: `V-${9_000_000 + i * 731_117}`, specialty, isActive: true,
      })),
      { id: 'med-retirado', fullName: 'Dr. Simón Rivas', mppsNumber: '12.004', nationalId: 'V-3111222', specialty: 'Medicina general', isActive: false },
    ],
    clinicalConditions: CONDITIONS.map(([type, name], i) => ({ id: `cond-${i + 1}`, type, name, isSeed: true, isActive: true })),
    promotions: [
      {
        id: 'promo-vitaminas', name: '10 % en Complejo B', type: 'percentage', value: 10, isActive: true,
        effectiveFrom: daysAgo(10), effectiveTo: daysAgo(-20), priority: 1, stackable: false,
        scopes: [{ id: 'promo-vitaminas-s1', scopeType: 'branch', scopeId: branchId }],
      },
      {
        id: 'promo-2x1-curitas', name: 'Lleve 2 pague 1 en curitas', type: 'buy_x_get_y', value: 0, buyQuantity: 2, getQuantity: 1,
        isActive: true, effectiveFrom: daysAgo(3), effectiveTo: null, priority: 2, stackable: false, scopes: [],
      },
      {
        id: 'promo-vencida', name: 'Semana del protector solar', type: 'fixed_amount', value: 1.5, isActive: false,
        effectiveFrom: daysAgo(60), effectiveTo: daysAgo(30), priority: 0, stackable: true, scopes: [],
      },
    ],
    config: {
      iva_general_pct: '16',
      iva_reduced_pct: '8',
      igtf_pct: 3,
      pos_escaneo_obligatorio: 'true',
      pos_sell_by_weight: false,
      change_rounding_policy: 'store',
      'min_givable_denomination:VES': 1,
      pos_sitef_agente: null,
    },
    holidays: [
      { date: '2026-12-24', name: 'Víspera de Navidad' },
      { date: '2026-12-25', name: 'Navidad' },
      { date: '2026-12-31', name: 'Fin de año' },
      { date: '2027-01-01', name: 'Año nuevo' },
    ],
    bankAccounts: [
      {
        id: 'cta-1', bank: 'Banco del Tuy', sudebanCode: '0199', accountNumber: '01990001230001234567', currency: 'VES',
        accountType: 'corriente', holderName: 'Farmacia Quorvane Centro, C.A.', holderDoc: 'J-40123456-7', phone: '04125550142', isActive: true,
      },
      {
        id: 'cta-2', bank: 'Banco Orinoquia', sudebanCode: '0188', accountNumber: '01880009870009876543', currency: 'USD',
        accountType: 'custodia', holderName: 'Farmacia Quorvane Centro, C.A.', holderDoc: 'J-40123456-7', phone: null, isActive: true,
      },
      {
        id: 'cta-cerrada', bank: 'Banco del Tuy', sudebanCode: '0199', accountNumber: '01990001230009990000', currency: 'VES',
        accountType: 'ahorro', holderName: 'Farmacia Quorvane Centro, C.A.', holderDoc: 'J-40123456-7', phone: null, isActive: false,
      },
    ],
    // The causes the tax rules accept for invoicing without the machine, and one fresh batch
    // of pre-printed forms from the authorised printer: its first form is A-000101.
    contingency: {
      [branchId]: {
        causales: [
          { clave: 'no_imprime_rif', rotulo: 'La máquina no puede imprimir el nombre y el RIF del comprador (art. 11 num. 1)' },
          { clave: 'maquina_inoperante', rotulo: 'La máquina fiscal está inoperante o averiada (art. 11 num. 2)' },
          { clave: 'no_emite_notas', rotulo: 'La máquina no puede emitir notas de débito o crédito (art. 11 num. 3)' },
          { clave: 'cuenta_de_terceros', rotulo: 'Operación por cuenta de terceros (art. 11 num. 4)' },
          { clave: 'exportacion', rotulo: 'Operación de exportación (art. 11 num. 5)' },
          { clave: 'fuera_del_establecimiento', rotulo: 'Venta fuera del establecimiento (art. 11 num. 6)' },
          { clave: 'varias_copias', rotulo: 'La norma o un ente público exige más de una copia (art. 11 num. 7)' },
        ],
        lotes: [{ series: 'A', siguiente: 'A-000101', numberFrom: 101, controlFrom: 5101, controlPrefix: '00' }],
      },
    },
  };
}
