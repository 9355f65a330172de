// The demo data set that `scripts/run` serves: one branch with two tills, staff,
// a BCV rate, payment methods and a pharmacy catalogue of some hundreds of
// products, generated from a fixed seed so every run holds the same rows.
import type { SeedCustomer, SeedData, SeedLot, SeedProduct, SeedUser } from './state';
import { demoCatalogue } from './demo-catalogue';
import { DEMO_SECOND_BRANCH, demoReservations, secondBranchStock } from './demo-branches';
import { prng } from '../../tools/prng';
import { demoRates, demoReference } from './demo-reference';
import { demoBank } from './payment-validations-bank';

/** Redeem on the pairing screen; the key it issues is fixed, so a till paired in an earlier run stays paired. */
export const DEMO_PAIRING_CODE = 'DEM-CAJ-A22';
export const DEMO_SECOND_PAIRING_CODE = 'DEM-CAJ-B33';

const BRANCH_ID = '7a3e0c52-0000-4000-8000-000000000001';
const TERMINAL_1 = '7a3e0c52-0000-4000-8000-000000000101';
const TERMINAL_2 = '7a3e0c52-0000-4000-8000-000000000102';
/** Both demo tills charge cards on a pin pad through the card agent. */
const DEMO_PAYMENT_SERVICES = { datos: {}, proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['pinpad'], vuelto: { pidePin: true } };
/** What `scripts/run` serves: the pin pad and the bank services (validation, change by mobile payment). */
const DEMO_BANK_SERVICES = ['validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'];

// A cashier opens the till's shift before selling.
const CASHIER_PERMISSIONS = ['pos.sell', 'cash.open'];

const SUPERVISOR_PERMISSIONS = [
  'pos.sell',
  'cash.open',
  'pos.line.remove',
  'pos.discount.override',
  'pos.return',
  'pos.void',
  'pos.vuelto',
  'cash.adjust',
  'prescriptions.manage',
  'controlados.dispense',
];

// Demo credentials: documented in docs/demo.md; the simulator keeps only their bcrypt hashes.
const STAFF: SeedUser[] = [
  user('u-cajero-1', 'cajero1', 'Ana Lucía Perdomo', 'caja1234', 'cajero', CASHIER_PERMISSIONS),
  user('u-cajero-2', 'cajero2', 'Luis Alberto Quintero', 'caja5678', 'cajero', CASHIER_PERMISSIONS),
  user('u-cajero-3', 'cajero3', 'Carmen Elena Villarroel', 'caja9012', 'cajero', CASHIER_PERMISSIONS, false),
  user('u-super-1', 'supervisor1', 'Rosa Virginia Mendoza', 'super1234', 'supervisor', SUPERVISOR_PERMISSIONS, true, '2468'),
  user('u-super-2', 'supervisor2', 'Pedro José Arismendi', 'super5678', 'supervisor', SUPERVISOR_PERMISSIONS, true, '135790'),
  user('u-admin', 'admin', 'Soporte Técnico', 'admin1234', 'administrador', [...SUPERVISOR_PERMISSIONS, 'equipos.install']),
];

function user(
  id: string,
  username: string,
  fullName: string,
  password: string,
  role: SeedUser['role'],
  permissions: string[],
  isActive = true,
  pin?: string,
): SeedUser {
  return {
    id,
    username,
    email: `${username}@quorvane.demo`,
    fullName,
    password,
    pin,
    role,
    permissions,
    authorizedBranchIds: [BRANCH_ID],
    isActive,
  };
}


/** EAN-13 under the Venezuelan prefix 759, check digit included. */
export function ean13(serial: number): string {
  const body = `759${String(serial).padStart(9, '0')}`;
  const sum = [...body].reduce((acc, digit, i) => acc + Number(digit) * (i % 2 === 0 ? 1 : 3), 0);
  return body + String((10 - (sum % 10)) % 10);
}

const MAKERS = ['Laboratorios Talmira', 'Genfarma Andes', 'Droguería Vireo', 'Biolab Serrano', 'Fármacos Yelmo'];

// [ingredient, strengths, form, prescription, controlled]
const MEDICINES: [string, string[], string, boolean, boolean][] = [
  ['Acetaminofén', ['500 mg', '650 mg'], 'tabletas', false, false],
  ['Ibuprofeno', ['400 mg', '600 mg', '800 mg'], 'tabletas', false, false],
  ['Amoxicilina', ['500 mg', '875 mg'], 'cápsulas', true, false],
  ['Azitromicina', ['500 mg'], 'tabletas', true, false],
  ['Losartán potásico', ['50 mg', '100 mg'], 'tabletas', true, false],
  ['Enalapril', ['10 mg', '20 mg'], 'tabletas', true, false],
  ['Metformina', ['500 mg', '850 mg', '1000 mg'], 'tabletas', true, false],
  ['Atorvastatina', ['20 mg', '40 mg'], 'tabletas', true, false],
  ['Omeprazol', ['20 mg', '40 mg'], 'cápsulas', false, false],
  ['Loratadina', ['10 mg'], 'tabletas', false, false],
  ['Cetirizina', ['10 mg'], 'tabletas', false, false],
  ['Diclofenac sódico', ['50 mg', '75 mg'], 'tabletas', false, false],
  ['Salbutamol', ['100 mcg'], 'inhalador', true, false],
  ['Prednisona', ['5 mg', '20 mg'], 'tabletas', true, false],
  ['Clonazepam', ['0,5 mg', '2 mg'], 'tabletas', true, true],
  ['Alprazolam', ['0,25 mg', '0,5 mg'], 'tabletas', true, true],
  ['Levotiroxina', ['50 mcg', '100 mcg'], 'tabletas', true, false],
  ['Amlodipino', ['5 mg', '10 mg'], 'tabletas', true, false],
  ['Ciprofloxacina', ['500 mg'], 'tabletas', true, false],
  ['Metronidazol', ['500 mg'], 'tabletas', true, false],
  ['Ranitidina', ['150 mg'], 'tabletas', false, false],
  ['Complejo B', ['100 ml'], 'jarabe', false, false],
  ['Ambroxol', ['15 mg/5 ml', '30 mg/5 ml'], 'jarabe', false, false],
  ['Sales de rehidratación oral', ['sobre'], 'polvo', false, false],
  ['Ácido fólico', ['5 mg'], 'tabletas', false, false],
  ['Hierro polimaltosado', ['100 mg'], 'tabletas', false, false],
];
const PACKS = ['x 10', 'x 20', 'x 30'];

// [name, tax type]
const OTHER_GOODS: [string, SeedProduct['taxType']][] = [
  ['Protector solar FPS 50 120 ml', 'general'],
  ['Alcohol isopropílico 500 ml', 'general'],
  ['Gasas estériles 10 x 10 cm x 10', 'general'],
  ['Pañales etapa 3 x 30', 'general'],
  ['Toallas húmedas x 80', 'general'],
  ['Champú anticaspa 400 ml', 'general'],
  ['Crema dental con flúor 100 g', 'general'],
  ['Cepillo dental suave', 'general'],
  ['Jabón antibacterial 110 g', 'general'],
  ['Termómetro digital', 'general'],
  ['Tapabocas desechables x 50', 'general'],
  ['Leche de fórmula etapa 1 400 g', 'reducida'],
  ['Compota de manzana 113 g', 'reducida'],
  ['Agua mineral 1,5 l', 'reducida'],
  ['Curitas x 20', 'general'],
  ['Algodón 100 g', 'general'],
];

function catalogue(): { products: SeedProduct[]; lots: SeedLot[] } {
  const random = prng(20_250_711);
  const products: SeedProduct[] = [];
  const lots: SeedLot[] = [];
  const money = (min: number, max: number) => Math.round((min + random() * (max - min)) * 100) / 100;

  const add = (product: Omit<SeedProduct, 'id' | 'sku' | 'barcodes' | 'isActive'>) => {
    const n = products.length + 1;
    const id = `p-${String(n).padStart(4, '0')}`;
    const barcodes = [ean13(n * 7 + 100_000)];
    if (random() < 0.15) barcodes.push(ean13(n * 7 + 500_000)); // a second code from another supplier
    products.push({ ...product, id, sku: `SKU-${String(n).padStart(5, '0')}`, barcodes, isActive: true });
    const lotCount = 1 + Math.floor(random() * 3);
    for (let l = 0; l < lotCount; l++) {
      const year = 2027 + Math.floor(random() * 3);
      const month = 1 + Math.floor(random() * 12);
      lots.push({
        id: `${id}-l${l + 1}`,
        productId: id,
        branchId: BRANCH_ID,
        lotNumber: `L${year % 100}${String(month).padStart(2, '0')}${String(Math.floor(random() * 9000) + 1000)}`,
        expiresOn: `${year}-${String(month).padStart(2, '0')}-28`,
        quantity: 5 + Math.floor(random() * 116),
      });
    }
  };

  for (const [ingredient, strengths, form, prescription, controlled] of MEDICINES) {
    for (const strength of strengths) {
      for (const pack of form === 'tabletas' || form === 'cápsulas' ? PACKS : ['']) {
        const makers = MAKERS.filter(() => random() < 0.6).slice(0, 3);
        for (const maker of makers.length ? makers : [MAKERS[0] as string]) {
          add({
            name: `${ingredient} ${strength} ${form}${pack ? ` ${pack}` : ''}`,
            activeIngredient: ingredient,
            presentation: `${form}${pack ? ` ${pack}` : ''}`,
            maker,
            priceUsd: money(1.2, controlled ? 38 : 24),
            taxType: 'exento',
            requiresPrescription: prescription,
            isControlled: controlled,
          });
        }
      }
    }
  }
  for (const [name, taxType] of OTHER_GOODS) {
    add({
      name,
      activeIngredient: '',
      presentation: 'unidad',
      maker: MAKERS[products.length % MAKERS.length] as string,
      priceUsd: money(0.8, 30),
      taxType,
      requiresPrescription: false,
      isControlled: false,
    });
  }
  return { products, lots };
}

// A frequent customer with a standing discount, one deactivated, a company on credit with a debt, and a
// customer owing an invoice of some days ago (paying it leaves an exchange difference).
const CUSTOMERS: SeedCustomer[] = [
  { id: '7a3e0c52-0000-4000-8000-000000000201', documentType: 'V', documentNumber: '8456123', fullName: 'María Fernanda Ugarte', phone: '0414-5550123', email: 'mfugarte@correo.demo', customerType: 'frecuente', isActive: true, defaultDiscountPercent: 5 },
  { id: '7a3e0c52-0000-4000-8000-000000000202', documentType: 'V', documentNumber: '15789456', fullName: 'José Gregorio Salcedo', phone: '0412-5550456', customerType: 'retail', isActive: false },
  { id: '7a3e0c52-0000-4000-8000-000000000203', documentType: 'J', documentNumber: '305678910', fullName: 'Clínica Los Samanes, C.A.', phone: '0212-5550789', email: 'compras@samanes.demo', address: 'Calle Real de Sabana Grande, Caracas', customerType: 'corporativo', isActive: true, creditLimitUsd: 500, creditDays: 30, balanceUsd: 120.5 },
  { id: '7a3e0c52-0000-4000-8000-000000000204', documentType: 'V', documentNumber: '20111222', fullName: 'Carlos Eduardo Marcano', phone: '0424-5550321', customerType: 'frecuente', isActive: true, creditLimitUsd: 200, creditDays: 15 },
];

/** The demo's debts, dated from `now`: the company owes two invoices, the second customer one of three days ago. */
function withDebts(customers: SeedCustomer[], now: Date): SeedCustomer[] {
  const day = (back: number) => new Date(now.getTime() - 4 * 3600_000 - back * 86_400_000).toISOString().slice(0, 10);
  const debts: Record<string, SeedCustomer['debts']> = {
    '7a3e0c52-0000-4000-8000-000000000203': [
      { id: 'cxc-samanes-1', documentNumber: '00000311', issuedOn: day(5), amountUsd: 80, rate: 117.6, invoiced: true, controlNumber: '00-00000311', machineSerial: 'ZPA2000343' },
      { id: 'cxc-samanes-2', documentNumber: '00000342', issuedOn: day(0), amountUsd: 40.5, rate: 118.9213, invoiced: true, controlNumber: '00-00000342', machineSerial: 'ZPA2000343' },
    ],
    '7a3e0c52-0000-4000-8000-000000000204': [
      { id: 'cxc-marcano-1', documentNumber: '00000298', issuedOn: day(3), amountUsd: 45, rate: 117.95, invoiced: true, controlNumber: '00-00000298', machineSerial: 'ZPA2000343' },
    ],
  };
  return customers.map((c) => (debts[c.id] ? { ...c, debts: debts[c.id] } : c));
}

/** `bankServices`: the tills also validate mobile payments and send change through the bank (the demo served by `scripts/run`). */
export function demoData(now = new Date(), options: { bankServices?: boolean } = {}): SeedData {
  const { products, lots: counterLots } = catalogue();
  const lots = secondBranchStock(products, counterLots);
  const paymentServices = options.bankServices
    ? { ...DEMO_PAYMENT_SERVICES, servicios: [...DEMO_PAYMENT_SERVICES.servicios, ...DEMO_BANK_SERVICES] }
    : DEMO_PAYMENT_SERVICES;
  return {
    branches: [
      {
        id: BRANCH_ID,
        code: 'SUC-01',
        name: 'Farmacia Quorvane Centro',
        rif: 'J-40123456-7',
        address: 'Av. Principal, edificio Cordillera, local 3, Caracas',
        isWithholdingAgent: true,
        isActive: true,
      },
      DEMO_SECOND_BRANCH,
    ],
    terminals: [
      { id: TERMINAL_1, code: 'CAJA-01', name: 'Mostrador 1', branchId: BRANCH_ID, isActive: true, series: 1, invoiceSeries: 'FA', igtfFiscalMedium: 8, apiKey: 'demo-caja-01-clave-de-terminal', devices: { paymentServices } },
      { id: TERMINAL_2, code: 'CAJA-02', name: 'Mostrador 2', branchId: BRANCH_ID, isActive: true, series: 2, invoiceSeries: 'FB', igtfFiscalMedium: 8, apiKey: 'demo-caja-02-clave-de-terminal', devices: { paymentServices } },
    ],
    pairingCodes: [
      { code: DEMO_PAIRING_CODE, terminalId: TERMINAL_1, apiKey: 'demo-caja-01-clave-de-terminal' },
      { code: DEMO_SECOND_PAIRING_CODE, terminalId: TERMINAL_2, apiKey: 'demo-caja-02-clave-de-terminal' },
    ],
    users: STAFF,
    products,
    lots,
    catalogue: demoCatalogue(products, lots, BRANCH_ID, TERMINAL_1, now),
    rates: demoRates(now),
    reference: demoReference(BRANCH_ID, now),
    paymentMethods: [
      { id: 'pm-efectivo-bs', code: 'EFECTIVO_BS', name: 'Efectivo bolívares', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-efectivo-usd', code: 'EFECTIVO_USD', name: 'Efectivo dólares', currency: 'USD', appliesIgtf: true, isActive: true },
      { id: 'pm-efectivo-eur', code: 'EFECTIVO_EUR', name: 'Efectivo euros', currency: 'EUR', appliesIgtf: true, isActive: true },
      { id: 'pm-tdd', code: 'TDD', name: 'Tarjeta de débito', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-tdc', code: 'TDC', name: 'Tarjeta de crédito', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-pago-movil', code: 'PAGO_MOVIL', name: 'Pago móvil', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-transferencia', code: 'TRANSFERENCIA', name: 'Transferencia', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-zelle', code: 'ZELLE', name: 'Zelle', currency: 'USD', appliesIgtf: true, isActive: true },
      { id: 'pm-credito-favor', code: 'CREDITO_FAVOR', name: 'Saldo a favor', currency: 'USD', appliesIgtf: false, isActive: true },
      { id: 'pm-credito', code: 'CREDITO', name: 'Venta a crédito', currency: 'USD', appliesIgtf: false, isActive: true },
      // Card terminals: the pin pad driven through the card agent, and a wireless one typed by hand.
      { id: 'pm-punto-pinpad', code: 'PUNTO_PINPAD', name: 'Punto de venta (pinpad)', currency: 'VES', appliesIgtf: false, isActive: true, kind: 'punto_venta', posDriver: 'sitef' },
      { id: 'pm-punto-inalambrico', code: 'PUNTO_INALAMBRICO', name: 'Punto inalámbrico', currency: 'VES', appliesIgtf: false, isActive: true, kind: 'punto_venta' },
    ],
    customers: withDebts(CUSTOMERS, now),
    // Andreína Colmenares (V-20456789) has goods set aside at the counter's branch.
    reservations: [{
      id: '7a3e0c52-0000-4000-8000-000000000301', branchId: BRANCH_ID, productId: products[1]?.id ?? null, productName: products[1]?.name ?? null,
      quantity: 2, customerName: 'Andreína Colmenares', customerDoc: 'V-20456789', status: 'active',
      expiresAt: new Date(now.getTime() + 3 * 24 * 60 * 60 * 1000).toISOString(),
    }, ...demoReservations(products, BRANCH_ID, now)],
    bank: demoBank(now),
  };
}
