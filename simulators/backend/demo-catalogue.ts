// The catalogue's rows as the back end sends them, made from the seed's products and lots:
// the demo's (with ingredients, therapeutic uses, scheduled prices, shelf locations,
// customers with clinical data, prescriptions and recent tickets of the first till) and
// a generated chain-sized one for benchmarks, the same for the same seed.
import { prng } from '../../tools/prng';
import type { SeedLot, SeedProduct } from './state';

export type WireRow = Record<string, unknown>;

export interface SeedCatalogue {
  products: WireRow[];
  lots: WireRow[];
  customers: WireRow[];
  prescriptions: WireRow[];
  tickets: WireRow[];
  /** `{branchId, productId, codigos, habitual}` */
  locations: WireRow[];
}

// [ATC code, therapeutic uses] of the demo's ingredients; the rest have neither.
const INGREDIENTS: Record<string, [string, string[]]> = {
  'Acetaminofén': ['N02BE01', ['Analgésico', 'Antipirético']],
  Ibuprofeno: ['M01AE01', ['Analgésico', 'Antiinflamatorio']],
  Amoxicilina: ['J01CA04', ['Antibiótico']],
  Azitromicina: ['J01FA10', ['Antibiótico']],
  'Losartán potásico': ['C09CA01', ['Antihipertensivo']],
  Enalapril: ['C09AA02', ['Antihipertensivo']],
  Metformina: ['A10BA02', ['Antidiabético']],
  Atorvastatina: ['C10AA05', ['Hipolipemiante']],
  Omeprazol: ['A02BC01', ['Antiulceroso']],
  Loratadina: ['R06AX13', ['Antihistamínico']],
  Salbutamol: ['R03AC02', ['Broncodilatador']],
  Clonazepam: ['N03AE01', ['Ansiolítico', 'Anticonvulsivante']],
  Levotiroxina: ['H03AA01', ['Hormona tiroidea']],
  Amlodipino: ['C08CA01', ['Antihipertensivo']],
};
const ANTIBIOTICS = new Set(['Amoxicilina', 'Azitromicina', 'Ciprofloxacina', 'Metronidazol']);
const CHRONIC = new Set(['Losartán potásico', 'Enalapril', 'Metformina', 'Atorvastatina', 'Levotiroxina', 'Amlodipino']);

const slug = (text: string) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/[^a-z0-9]+/g, '-');

/** A seed product as the product list sends it. */
export function wireProduct(p: SeedProduct): WireRow {
  const known = INGREDIENTS[p.activeIngredient];
  const medicine = p.activeIngredient !== '';
  return {
    id: p.id,
    ean: p.barcodes[0] ?? null,
    internalCode: p.sku,
    description: p.name,
    shortName: p.name.length > 24 ? p.name.slice(0, 24).trim() : null,
    categoryId: medicine ? 'cat-medicamentos' : 'cat-cuidado',
    category: { name: medicine ? 'Medicamentos' : 'Cuidado personal y hogar' },
    brandId: `marca-${slug(p.maker)}`,
    brand: { name: p.maker },
    presentation: p.presentation,
    taxType: p.taxType,
    pmvpUsd: null,
    requiresRecipe: p.requiresPrescription,
    isControlled: p.isControlled,
    isAntibiotic: ANTIBIOTICS.has(p.activeIngredient),
    unitOfMeasure: 'UND',
    isActive: p.isActive,
    currentPriceUsd: p.priceUsd,
    activeIngredients: medicine
      ? [{ name: p.activeIngredient, atcCode: known?.[0] ?? null, therapeuticUses: (known?.[1] ?? []).map((name) => ({ name })) }]
      : [],
    totalStock: 0,
    sellsFractioned: false,
    unitsPerPackage: null,
    productType: 'product',
    isChronicUse: CHRONIC.has(p.activeIngredient),
    dailyDose: CHRONIC.has(p.activeIngredient) ? 1 : null,
    sinEscaneo: false,
    barcodes: p.barcodes.map((barcode, i) => ({ id: `${p.id}-cb${i + 1}`, barcode, isPrimary: i === 0 })),
    proximosPrecios: [],
  };
}

/** A seed lot as the stock lists send it. */
export function wireLot(l: SeedLot, salePrice: number | null = null): WireRow {
  return {
    id: l.id, productId: l.productId, branchId: l.branchId, lotNumber: l.lotNumber, expirationDate: l.expiresOn,
    quantityAvailable: l.quantity, salePrice, status: 'available', expirySignal: 'GREEN',
  };
}

/** Products and lots alone, as a bare test seed gives them. */
export function catalogueFromSeed(products: readonly SeedProduct[], lots: readonly SeedLot[]): SeedCatalogue {
  return { products: products.map(wireProduct), lots: lots.map((l) => wireLot(l)), customers: [], prescriptions: [], tickets: [], locations: [] };
}

const days = (now: Date, n: number) => new Date(now.getTime() + n * 86_400_000).toISOString();

/** The demo's catalogue around the seed's products: every kind of row the pulls read. */
export function demoCatalogue(products: readonly SeedProduct[], lots: readonly SeedLot[], branchId: string, terminalId: string, now = new Date()): SeedCatalogue {
  const base = catalogueFromSeed(products, lots);
  // Every seventh product changes price tomorrow morning (Caracas, 08:00).
  base.products.forEach((p, i) => {
    if (i % 7 === 3) p.proximosPrecios = [{ desde: `${days(now, 1).slice(0, 10)}T12:00:00.000Z`, priceUsd: Math.round(Number(p.currentPriceUsd) * 105) / 100 }];
  });
  const aisles = ['A', 'B', 'C', 'D'];
  base.locations = base.products.map((p, i) => {
    const habitual = `${aisles[i % aisles.length]}${1 + (i % 6)}`;
    return { branchId, productId: p.id, codigos: i % 5 === 0 ? [habitual, `BODEGA-${1 + (i % 3)}`] : [habitual], habitual };
  });
  base.customers = [
    customer('c-0001', 'María Fernanda Rojas', 'V', '12345678', { allergies: 'Penicilina', chronicConditions: 'Hipertensión arterial',
      birthDate: '1968-04-12', clinicalConditions: [{ id: 'cond-5', type: 'chronic', name: 'Hipertensión arterial' }] }),
    customer('c-0002', 'José Gregorio Salas', 'V', '9876543', { chronicConditions: 'Diabetes tipo 2', birthDate: '1955-11-02',
      clinicalConditions: [{ id: 'cond-6', type: 'chronic', name: 'Diabetes tipo 2' }], creditLimitUsd: 150, creditDays: 30, outstandingBalanceUsd: 42.5 }),
    customer('c-0003', 'Inversiones Ávila 2020, C.A.', 'J', '412345670', { customerType: 'corporate', creditLimitUsd: 500, defaultDiscountPercent: 5 }),
    customer('c-0004', 'Andreína Colmenares', 'V', '20456789', { allergies: 'Sulfas', storeCreditUsd: 3.2 }),
    customer('c-0005', 'Luis Eduardo Marcano', 'E', '84123456', { isActive: false }),
  ];
  const medicine = (ingredient: string) => base.products.find((p) => String(p.description).startsWith(ingredient));
  const item = (id: string, product: WireRow | undefined, prescribed: number, dispensed: number) => ({
    id, productId: product?.id ?? 'p-0001', quantityPrescribed: prescribed, quantityDispensed: dispensed, posology: '1 cada 24 horas',
    product: { description: product?.description ?? null, shortName: product?.shortName ?? null },
  });
  base.prescriptions = [
    { id: 'r-0001', customerId: 'c-0001', doctorName: 'Dra. Carolina Mijares', doctorIdNumber: 'V-8765432', prescriptionNumber: 'R-2026-0101',
      issuedAt: days(now, -5), expiresAt: days(now, 25), status: 'active', notes: null, createdAt: days(now, -5),
      items: [item('ri-0001', medicine('Losartán'), 30, 0)] },
    { id: 'r-0002', customerId: 'c-0002', doctorName: 'Dr. Ramón Urdaneta', doctorIdNumber: 'V-6543210', prescriptionNumber: 'R-2026-0102',
      issuedAt: days(now, -12), expiresAt: days(now, 18), status: 'partially_dispensed', notes: null, createdAt: days(now, -12),
      items: [item('ri-0002', medicine('Metformina'), 60, 30), item('ri-0003', medicine('Atorvastatina'), 30, 0)] },
    { id: 'r-0003', customerId: 'c-0001', doctorName: 'Dra. Carolina Mijares', doctorIdNumber: 'V-8765432', prescriptionNumber: 'R-2026-0077',
      issuedAt: days(now, -40), expiresAt: days(now, -10), status: 'fully_dispensed', notes: null, createdAt: days(now, -40),
      items: [item('ri-0004', medicine('Amoxicilina'), 21, 21)] },
  ];
  // Invoiced sales of the first till, in the server's ticket shape, ready to be returned.
  base.tickets = [1, 2, 3].map((n) => {
    const product = base.products[n * 5] ?? {};
    const price = Number(product.currentPriceUsd ?? 1);
    const rate = 118.4567;
    const vatRate = product.taxType === 'exento' ? 0 : 0.16;
    const totalUsd = Math.round(price * n * 100) / 100;
    const totalBs = Math.round(totalUsd * rate * 100) / 100;
    const lot = base.lots.find((l) => l.productId === product.id && l.branchId === branchId);
    const buyer = n === 2 ? base.customers[0] : null;
    const taxableBs = vatRate ? Math.round((totalBs / (1 + vatRate)) * 100) / 100 : 0;
    return {
      id: `tk-demo-${n}`, ticketNumber: `V-CAJA-01-${String(n).padStart(8, '0')}`, provisionalNumber: String(1_000_000 + n),
      terminalId, branchId, cashSessionId: 'cs-demo-1', customerId: buyer ? buyer.id : null, status: 'finalized', type: 'sale',
      totalUsd, totalBs, exchangeRateUsdBs: rate, priceRateUsdBs: rate, createdAt: days(now, -n),
      subtotalExemptBs: vatRate ? 0 : totalBs, subtotalTaxableBs: taxableBs, vatAmountBs: vatRate ? Math.round((totalBs - taxableBs) * 100) / 100 : 0,
      igtfAmountUsd: 0, igtfAmountBs: 0, igtfBaseBs: 0, igtfRate: 0.03,
      items: [{
        id: `tk-demo-${n}-i1`, productId: product.id, productSku: product.internalCode ?? null, productName: product.description,
        description: product.description, unitPriceUsd: price, vatRate, discountPercent: 0, quantity: n, lotId: lot?.id ?? null,
        requiresRx: product.requiresRecipe === true, prescriptionItemId: null,
      }],
      payments: [{ paymentMethod: 'EFECTIVO_BS', method: 'EFECTIVO_BS', amountUsd: totalUsd, amountBs: totalBs }],
      customer: buyer ? { id: buyer.id, documentType: buyer.documentType, documentNumber: buyer.documentNumber, fullName: buyer.fullName } : null,
      fiscalDocumentNumber: String(4_000 + n), fiscalDocumentDate: days(now, -n), fiscalMachineSerial: 'Z1B1234567',
    };
  });
  return base;
}

function customer(id: string, fullName: string, documentType: string, documentNumber: string, extra: WireRow): WireRow {
  return {
    id, fullName, documentType, documentNumber, phone: '0412-5550000', email: null, address: 'Caracas', customerType: 'retail',
    allergies: null, chronicConditions: null, birthDate: null, isActive: true, creditLimitUsd: 0, creditDays: null,
    defaultDiscountPercent: null, outstandingBalanceUsd: null, storeCreditUsd: 0, clinicalConditions: [], refillRemindersOptOut: false,
    ...extra,
  };
}

/**
 * `productCount` products with one or two barcodes each (some with a scheduled price)
 * and `lotCount` lots spread over them in the branch; the same seed gives the same rows.
 */
export function generateCatalogue(productCount: number, lotCount: number, seed: number, branchId: string): { products: WireRow[]; lots: WireRow[] } {
  const random = prng(seed);
  const names = Object.keys(INGREDIENTS);
  const products: WireRow[] = [];
  for (let n = 1; n <= productCount; n++) {
    const id = `g-${String(n).padStart(7, '0')}`;
    const ingredient = names[n % names.length] as string;
    const code = 7_590_000_000_000 + n * 3;
    const barcodes = [{ id: `${id}-cb1`, barcode: String(code), isPrimary: true }];
    if (random() < 0.4) barcodes.push({ id: `${id}-cb2`, barcode: String(code + 1), isPrimary: false });
    const price = Math.round((0.5 + random() * 40) * 100) / 100;
    const known = INGREDIENTS[ingredient] as [string, string[]];
    products.push({
      id, ean: String(code), internalCode: `G${n}`, description: `${ingredient} ${5 * (1 + (n % 40))} mg x ${10 * (1 + (n % 3))} (${n})`,
      shortName: null, categoryId: 'cat-medicamentos', category: { name: 'Medicamentos' }, brandId: `marca-${n % 50}`,
      brand: { name: `Laboratorio ${n % 50}` }, presentation: 'tabletas', taxType: 'exento', pmvpUsd: null,
      requiresRecipe: n % 4 === 0, isControlled: n % 97 === 0, isAntibiotic: known[1].includes('Antibiótico'), unitOfMeasure: 'UND',
      isActive: true, currentPriceUsd: price,
      activeIngredients: [{ name: ingredient, atcCode: known[0], therapeuticUses: known[1].map((name) => ({ name })) }],
      totalStock: 0, sellsFractioned: false, unitsPerPackage: 10, productType: 'product', isChronicUse: false, dailyDose: null,
      sinEscaneo: false, barcodes,
      proximosPrecios: n % 10 === 0 ? [{ desde: '2030-01-01T12:00:00.000Z', priceUsd: Math.round(price * 110) / 100 }] : [],
    });
  }
  const lots: WireRow[] = [];
  for (let n = 1; n <= lotCount && productCount > 0; n++) {
    const product = products[(n - 1) % productCount] as WireRow;
    const month = 1 + Math.floor(random() * 12);
    lots.push({
      id: `${String(product.id)}-l${Math.ceil(n / productCount)}`, productId: product.id, branchId,
      lotNumber: `L${String(n).padStart(7, '0')}`, expirationDate: `${2027 + (n % 3)}-${String(month).padStart(2, '0')}-28`,
      quantityAvailable: 1 + Math.floor(random() * 200), salePrice: null, status: 'available', expirySignal: 'GREEN',
    });
  }
  return { products, lots };
}
