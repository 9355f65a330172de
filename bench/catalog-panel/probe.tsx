// The page side of the catalogue-panel benchmark: the real `CatalogPanel` mounted alone in
// the page served by the test host, its search text set from outside, and the frames in
// which its cards and then its promotion badges show for that text. Also the two floors:
// `searchLocalProducts` alone and `findApplicablePromotions` for the shown products, one
// after the other as the panel asks them, through the same bridge.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { searchLocalProducts } from '../../page/local-db/catalogue';
import { findApplicablePromotions } from '../../page/local-db/promotions';
import { getLocalSettingNumber } from '../../page/local-db/settings';
import { toCartProduct } from '../../page/sales/cart-product';
import { CatalogPanel } from '../../page/sales/catalog-panel';
import { chooseLinePromotion, lineCapFromSetting } from '../../page/sales/line-promotions';
import { LINE_CAP_SETTING } from '../../page/sales/use-line-promotions';

export interface PanelSample { cardsMs: number; badgesMs: number; cards: number; badges: number }
export interface FloorSample { searchMs: number; promotionsMs: number; parallelMs: number; shown: number; badges: number }

const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
let setSearch: (text: string) => void = () => {};

function Harness({ branchId }: { branchId: string }) {
  const [search, set] = useState('');
  setSearch = set;
  return <CatalogPanel search={search} branchId={branchId} exchangeRate={500} onPickProduct={() => {}} />;
}

function mount(branchId: string): void {
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;z-index:99999;background:#fff;display:flex;width:540px;';
  document.body.appendChild(host);
  createRoot(host).render(<QueryClientProvider client={client}><Harness branchId={branchId} /></QueryClientProvider>);
}

/** Resolves with the time of the first rendered frame in which `check` holds (taken once that frame is out). */
function frameWhen(check: () => boolean, limitMs = 20_000): Promise<number> {
  const channel = new MessageChannel();
  const started = performance.now();
  return new Promise((done, fail) => {
    channel.port1.onmessage = () => done(performance.now());
    const look = () => {
      if (check()) channel.port2.postMessage(0);
      else if (performance.now() - started > limitMs) fail(new Error('timed out waiting for the frame'));
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
}

const count = (selector: string) => document.querySelectorAll(selector).length;
const textOf = (testId: string) => document.querySelector(`[data-testid="${testId}"]`)?.textContent ?? '';

/** The shown products of the text and how many of them carry a badge, as the panel decides it. */
async function floor(text: string, branchId: string): Promise<FloorSample> {
  let t = performance.now();
  const { data } = await searchLocalProducts(text, branchId, 30);
  const searchMs = performance.now() - t;
  const shown = data.map(toCartProduct).filter((p) => p.stock > 0);
  t = performance.now();
  const cap = lineCapFromSetting(await getLocalSettingNumber(LINE_CAP_SETTING).catch(() => null));
  let badges = 0;
  for (const p of shown) {
    const offers = await findApplicablePromotions({ productId: p.id, priceUsd: p.price, quantity: 1, branchId });
    if (chooseLinePromotion(offers[0]?.grossTotalUsd || p.price, cap, offers, 1).fraction > 0) badges += 1;
  }
  const promotionsMs = performance.now() - t;
  // The same calls all at once, for comparison.
  t = performance.now();
  await Promise.all(shown.map((p) => findApplicablePromotions({ productId: p.id, priceUsd: p.price, quantity: 1, branchId })));
  return { searchMs, promotionsMs, parallelMs: performance.now() - t, shown: shown.length, badges };
}

async function panel(text: string, expected: { shown: number; badges: number }): Promise<PanelSample> {
  // A search not asked before: nothing of it in the query cache.
  client.clear();
  const title = `Catálogo · "${text}"`;
  const cardsShown = () => textOf('catalogo-titulo') === title && count('[aria-label="Cargando catálogo"]') === 0
    && !textOf('catalogo-cuenta').startsWith('Actualizando') && count('[data-testid="catalogo-tarjeta"]') === expected.shown;
  const t0 = performance.now();
  setSearch(text);
  const cardsAt = await frameWhen(cardsShown);
  const badgesAt = expected.badges === 0 ? cardsAt
    : await frameWhen(() => cardsShown() && count('[data-testid="catalogo-promo"]') >= expected.badges);
  return { cardsMs: cardsAt - t0, badgesMs: badgesAt - t0, cards: count('[data-testid="catalogo-tarjeta"]'), badges: count('[data-testid="catalogo-promo"]') };
}

/** Between samples: a text nothing matches, so the panel has no work of its own left running. */
async function rest(): Promise<void> {
  setSearch('zzqqzzqq');
  await new Promise((done) => setTimeout(done, 50));
}

(globalThis as unknown as { veltoPanelBench: unknown }).veltoPanelBench = { mount, floor, panel, rest };
