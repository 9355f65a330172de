// The catalogue beside the cart: the products of the search text (or every active one)
// with stock in this branch, as cards or as a list, with their promotion badges, marks
// and prices; a pick adds the product, "Alternativas" opens the products that replace it.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { styled } from '@mui/material/styles';
import { memo, useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { AlternativesDialog } from './alternatives-dialog';
import type { CartProduct } from './cart-product';
import type { CartCatalogProduct } from './cart-state';
import { catalogHeader, catalogViewOf, CATALOG_VIEW_KEY, emptyCatalogText, hasAlternatives, stockChipOf, type CatalogView } from './catalog-rules';
import { useCatalogBrowse } from './counter-queries';
import { formatBs, formatUsd } from './entry-dialogs';
import { priceOf, usePromotionBadges, type Badge } from './omnibar';
import { ShelfLocationChip } from './shelf-location-chip';

export interface CatalogPanelProps {
  /** The debounced search text. */
  search: string;
  branchId: string | null;
  exchangeRate: number | null;
  onPickProduct: (productId: string) => void;
  onProductsLoaded?: (products: readonly CartCatalogProduct[]) => void;
  /** The branch's boosted products, keyed by product id. */
  potenciados?: Readonly<Record<string, unknown>>;
}

function readView(): CatalogView {
  try {
    return catalogViewOf(localStorage.getItem(CATALOG_VIEW_KEY));
  } catch {
    return 'cards';
  }
}

// A plain title for the tooltip: a tooltip component on each of 30 cards cost more than the rest of the card.
export function StockChip({ stock }: { stock: number }) {
  const chip = stockChipOf(stock);
  return (
    <Chip size="small" label={chip.label} color={chip.tone} variant={chip.tone === 'default' ? 'outlined' : 'filled'} data-tone={chip.tone}
      title="Stock disponible en esta sucursal" />
  );
}

const pickKeys = (pick: () => void) => (e: KeyboardEvent) => {
  if (e.target !== e.currentTarget) return;
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    pick();
  }
};

function Marks({ p, short }: { p: CartProduct; short?: boolean }) {
  return (
    <>
      {p.isControlled && <Typography variant="caption" color="error" sx={{ fontWeight: 700 }}>● CONTROLADO</Typography>}
      {p.isAntibiotic && <Typography variant="caption" color="warning.main" sx={{ fontWeight: 700 }}>● ANTIBIÓTICO</Typography>}
      {p.requiresRx && !p.isControlled && (
        <Typography variant="caption" color="info.main" sx={{ fontWeight: 700 }}>{short ? 'RÉCIPE' : 'REQUIERE RÉCIPE'}</Typography>
      )}
    </>
  );
}

function Price({ p, rate, badge }: { p: CartProduct; rate: number | null; badge: Badge | undefined }) {
  if (!p.hasPrice) return <Typography variant="body2">Sin precio</Typography>;
  const discount = badge?.fraction ?? 0;
  const { bs, listBs } = priceOf(p, rate, discount);
  return (
    <Box sx={{ textAlign: 'right' }}>
      {discount > 0 && listBs !== null && (
        <Typography variant="caption" component="div" sx={{ textDecoration: 'line-through', color: 'text.secondary' }}>{formatBs(listBs)}</Typography>
      )}
      <Typography variant="subtitle2" component="div">{bs !== null ? formatBs(bs) : 'Bs. —'}</Typography>
      <Typography variant="caption" color="text.secondary">{formatUsd(p.price * (1 - discount))}</Typography>
    </Box>
  );
}

const promoLabel = (badge: Badge) => `${badge.name ? `${badge.name} · ` : ''}−${Math.round(badge.fraction * 100)}%`;

interface ItemProps {
  p: CartProduct;
  rate: number | null;
  badge: Badge | undefined;
  boosted: boolean;
  onPick: (id: string) => void;
  onAlternatives: (p: CartProduct) => void;
}

// The cards are plain elements styled once by their grid (`CardGrid`) rather than some
// fifteen styled components each: a page of thirty cards is drawn sooner after the search.
const CardGrid = styled('div')(({ theme }) => {
  // The colour scheme's variables, as the styled components they replace use them.
  const { palette } = theme.vars ?? theme;
  const line = { margin: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' } as const;
  return {
    display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: theme.spacing(1), padding: theme.spacing(1),
    '& .tarjeta': {
      display: 'flex', flexDirection: 'column', gap: theme.spacing(0.5), padding: theme.spacing(1.25),
      border: `1px solid ${palette.divider}`, borderRadius: Number(theme.shape.borderRadius) * 1.5, cursor: 'pointer',
      backgroundColor: palette.background.paper, '&:hover, &:focus-visible': { borderColor: palette.primary.main, outline: 'none' },
    },
    '& .tarjeta-fila': { display: 'flex', justifyContent: 'space-between', gap: theme.spacing(1) },
    '& .tarjeta-caption': { ...theme.typography.caption, margin: 0 },
    '& .tarjeta-linea': line,
    '& .tarjeta-tenue': { color: palette.text.secondary },
    '& .tarjeta-nombre': {
      ...theme.typography.subtitle2, margin: 0, display: '-webkit-box', WebkitLineClamp: 2, WebkitBoxOrient: 'vertical', overflow: 'hidden', minHeight: '2.6em',
    },
    '& .tarjeta-chips': { display: 'flex', flexWrap: 'wrap', gap: theme.spacing(0.5), minHeight: 24 },
    '& .tarjeta-marcas': { display: 'grid', minWidth: 0 },
    '& .tarjeta-marca': { ...theme.typography.caption, margin: 0, fontWeight: 700 },
    '& .tono-error': { color: palette.error.main },
    '& .tono-warning': { color: palette.warning.main },
    '& .tono-info': { color: palette.info.main },
    '& .tarjeta-precio': { textAlign: 'right' },
    '& .tarjeta-lista': { ...theme.typography.caption, margin: 0, textDecoration: 'line-through', color: palette.text.secondary },
    '& .tarjeta-bs': { ...theme.typography.subtitle2, margin: 0 },
    '& .tarjeta-sin-precio': { ...theme.typography.body2, margin: 0 },
  };
});

function CardMarks({ p }: { p: CartProduct }) {
  return (
    <>
      {p.isControlled && <span className="tarjeta-marca tono-error">● CONTROLADO</span>}
      {p.isAntibiotic && <span className="tarjeta-marca tono-warning">● ANTIBIÓTICO</span>}
      {p.requiresRx && !p.isControlled && <span className="tarjeta-marca tono-info">REQUIERE RÉCIPE</span>}
    </>
  );
}

function CardPrice({ p, rate, badge }: { p: CartProduct; rate: number | null; badge: Badge | undefined }) {
  if (!p.hasPrice) return <p className="tarjeta-sin-precio">Sin precio</p>;
  const discount = badge?.fraction ?? 0;
  const { bs, listBs } = priceOf(p, rate, discount);
  return (
    <div className="tarjeta-precio">
      {discount > 0 && listBs !== null && <div className="tarjeta-lista">{formatBs(listBs)}</div>}
      <div className="tarjeta-bs">{bs !== null ? formatBs(bs) : 'Bs. —'}</div>
      <span className="tarjeta-caption tarjeta-tenue">{formatUsd(p.price * (1 - discount))}</span>
    </div>
  );
}

const CatalogCard = memo(function CatalogCard({ p, rate, badge, boosted, onPick, onAlternatives }: ItemProps) {
  const pick = () => onPick(p.id);
  return (
    <div role="button" tabIndex={0} aria-label={p.name} data-testid="catalogo-tarjeta" className="tarjeta" onClick={pick} onKeyDown={pickKeys(pick)}>
      <div className="tarjeta-fila" style={{ alignItems: 'center' }}>
        <span className="tarjeta-caption tarjeta-linea tarjeta-tenue">{p.sku}</span>
        <StockChip stock={p.stock} />
      </div>
      <h6 className="tarjeta-nombre">{p.name}</h6>
      {p.presentation && <span className="tarjeta-caption tarjeta-tenue">{p.presentation}</span>}
      <ShelfLocationChip ubicaciones={p.ubicaciones} ubicacionHabitual={p.ubicacionHabitual} />
      {p.accionTerapeutica && <span className="tarjeta-caption tarjeta-linea">{`Acción: ${p.accionTerapeutica}`}</span>}
      <div className="tarjeta-chips">
        {boosted && <Chip size="small" color="secondary" label="POTENCIADO" />}
        {badge && <Chip size="small" color="success" label={promoLabel(badge)} data-testid="catalogo-promo" />}
      </div>
      <div className="tarjeta-fila" style={{ alignItems: 'flex-end', marginTop: 'auto' }}>
        <div className="tarjeta-marcas">
          {p.lab && <span className="tarjeta-caption tarjeta-linea tarjeta-tenue">{p.lab}</span>}
          <CardMarks p={p} />
        </div>
        <CardPrice p={p} rate={rate} badge={badge} />
      </div>
      {hasAlternatives(p) && (
        <Button size="small" variant="text" sx={{ alignSelf: 'flex-start' }}
          onClick={(e) => {
            e.stopPropagation();
            onAlternatives(p);
          }}>
          Alternativas
        </Button>
      )}
    </div>
  );
});

const CatalogRow = memo(function CatalogRow({ p, rate, badge, boosted, onPick, onAlternatives }: ItemProps) {
  const pick = () => onPick(p.id);
  return (
    <Box
      role="button" tabIndex={0} aria-label={p.name} data-testid="catalogo-fila" onClick={pick} onKeyDown={pickKeys(pick)}
      sx={{
        display: 'flex', alignItems: 'center', gap: 1, px: 1, py: 0.75, borderBottom: 1, borderColor: 'divider', cursor: 'pointer',
        '&:hover, &:focus-visible': { bgcolor: 'action.hover', outline: 'none' },
      }}
    >
      <Box sx={{ flex: 1, minWidth: 0 }}>
        <Typography variant="body2" noWrap>{p.name}</Typography>
        <Typography variant="caption" color="text.secondary" noWrap component="div">
          {[p.sku, p.presentation, p.lab].filter(Boolean).join(' · ')}
        </Typography>
        {p.accionTerapeutica && <Typography variant="caption" noWrap component="div">{p.accionTerapeutica}</Typography>}
        <Box sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
          <Marks p={p} short />
          {boosted && <Typography variant="caption" color="secondary.main" sx={{ fontWeight: 700 }}>POTENCIADO</Typography>}
          {badge && <Typography variant="caption" color="success.main" sx={{ fontWeight: 700 }} data-testid="catalogo-promo">{`−${Math.round(badge.fraction * 100)}% OFF`}</Typography>}
          {hasAlternatives(p) && (
            <Button size="small" title="Ver alternativas" sx={{ minWidth: 0, p: 0 }}
              onClick={(e) => {
                e.stopPropagation();
                onAlternatives(p);
              }}>
              Alternativas
            </Button>
          )}
        </Box>
      </Box>
      <StockChip stock={p.stock} />
      <Price p={p} rate={rate} badge={badge} />
    </Box>
  );
});

// Drawn again only when its props change: a scan changes the cart, not the catalogue.
export const CatalogPanel = memo(function CatalogPanel({ search, branchId, exchangeRate, onPickProduct, onProductsLoaded, potenciados }: CatalogPanelProps) {
  const browse = useCatalogBrowse(search, branchId);
  const [view, setView] = useState<CatalogView>(readView);
  const [alternativesOf, setAlternativesOf] = useState<CartProduct | null>(null);
  const { products: loaded, stockByProductId } = browse;
  const shown = useMemo(() => loaded.filter((p) => (stockByProductId[p.id] ?? p.stock) > 0), [loaded, stockByProductId]);
  const badges = usePromotionBadges(shown, branchId);

  useEffect(() => {
    if (loaded.length) onProductsLoaded?.(loaded);
  }, [loaded, onProductsLoaded]);

  const changeView = (next: CatalogView | null) => {
    if (!next) return;
    setView(next);
    try {
      localStorage.setItem(CATALOG_VIEW_KEY, next);
    } catch {
      // The view simply is not remembered.
    }
  };

  const text = search.trim();
  const empty = emptyCatalogText(text);
  let body;
  if (browse.isError) {
    body = <Typography color="error" sx={{ p: 2 }}>{browse.error?.message || 'No se pudo cargar el catálogo.'}</Typography>;
  } else if (browse.isPending) {
    body = <Box sx={{ display: 'flex', justifyContent: 'center', p: 3 }}><CircularProgress aria-label="Cargando catálogo" /></Box>;
  } else if (shown.length === 0) {
    body = (
      <Box sx={{ p: 2, textAlign: 'center' }}>
        <Typography variant="body2">{empty.title}</Typography>
        <Typography variant="caption" color="text.secondary">{empty.hint}</Typography>
      </Box>
    );
  } else {
    const item = (p: CartProduct) => ({
      p, rate: exchangeRate, badge: badges[p.id], boosted: Boolean(potenciados && Object.hasOwn(potenciados, p.id)),
      onPick: onPickProduct, onAlternatives: setAlternativesOf,
    });
    body = view === 'list'
      ? <Box role="list" aria-label="Productos del catálogo">{shown.map((p) => <CatalogRow key={p.id} {...item(p)} />)}</Box>
      : (
        <CardGrid role="list" aria-label="Productos del catálogo">
          {shown.map((p) => <CatalogCard key={p.id} {...item(p)} />)}
        </CardGrid>
      );
  }

  return (
    <Box component="section" aria-label="Catálogo" data-testid="catalogo" sx={{ display: 'flex', flexDirection: 'column', minHeight: 0, flex: 1 }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1, py: 0.5, borderBottom: 1, borderColor: 'divider' }}>
        <Typography variant="subtitle2" sx={{ flex: 1, minWidth: 0 }} noWrap data-testid="catalogo-titulo">{catalogHeader(text)}</Typography>
        <Typography variant="caption" color="text.secondary" data-testid="catalogo-cuenta">
          {browse.isFetching && !browse.isPending ? 'Actualizando…' : `${shown.length} de ${browse.total}`}
        </Typography>
        <ToggleButtonGroup size="small" exclusive value={view} onChange={(_, next: CatalogView | null) => changeView(next)} aria-label="Vista del catálogo">
          <ToggleButton value="cards">Tarjetas</ToggleButton>
          <ToggleButton value="list">Lista</ToggleButton>
        </ToggleButtonGroup>
      </Box>
      <Box sx={{ flex: 1, minHeight: 0, overflow: 'auto' }}>{body}</Box>
      <AlternativesDialog
        open={alternativesOf !== null} product={alternativesOf} branchId={branchId} exchangeRate={exchangeRate}
        onClose={() => setAlternativesOf(null)}
        onPick={(p) => {
          setAlternativesOf(null);
          onPickProduct(p.id);
        }}
      />
    </Box>
  );
});
