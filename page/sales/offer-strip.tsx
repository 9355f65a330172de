// "Para ofrecer": the branch's boosted products in stock, as a strip of cards above the
// cart with their price, stock and lots; a click adds one. It can be hidden, and stays so.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { memo, useMemo, useState } from 'react';
import { z } from 'zod';
import { lineTotalWithVat } from '../model/vat';
import { SERVICE_STOCK } from './cart-product';
import { lotsText, OFFER_HIDDEN_KEY } from './catalog-rules';
import { usePotenciados, useProductosParaOfrecer } from './counter-queries';
import { formatBs, formatUsd } from './entry-dialogs';

export interface OfferStripProps {
  branchId: string | null;
  exchangeRate: number | null;
  onPick: (productId: string) => void;
}

// The back end may send each boosted product's lots with it.
const LotsSchema = z.array(z.looseObject({
  lotNumber: z.string().nullish(), lote: z.string().nullish(), expirationDate: z.string().nullish(), vence: z.string().nullish(),
})).catch([]);

function lotsOf(potenciado: unknown): { lote: string; vence: string | null }[] {
  const raw = (potenciado as { lotes?: unknown; lots?: unknown } | null) ?? {};
  return LotsSchema.parse(raw.lotes ?? raw.lots ?? []).flatMap((l) => {
    const lote = l.lotNumber ?? l.lote;
    return lote ? [{ lote, vence: l.expirationDate ?? l.vence ?? null }] : [];
  });
}

function readHidden(): boolean {
  try {
    return localStorage.getItem(OFFER_HIDDEN_KEY) === '1';
  } catch {
    return false;
  }
}

export const OfferStrip = memo(function OfferStrip({ branchId, exchangeRate, onPick }: OfferStripProps) {
  const potenciados = usePotenciados(branchId).data;
  const ids = useMemo(() => Object.keys(potenciados ?? {}), [potenciados]);
  const products = useProductosParaOfrecer(ids, branchId).data ?? [];
  const [hidden, setHidden] = useState(readHidden);
  if (products.length === 0) return null;

  const toggle = () => {
    const next = !hidden;
    setHidden(next);
    try {
      if (next) localStorage.setItem(OFFER_HIDDEN_KEY, '1');
      else localStorage.removeItem(OFFER_HIDDEN_KEY);
    } catch {
      // Not remembered: the strip is simply shown next time.
    }
  };

  return (
    <Box component="section" aria-label="Para ofrecer" sx={{ px: 1.5, py: 0.75, borderBottom: 1, borderColor: 'divider', bgcolor: 'grey.50' }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Typography variant="subtitle2" sx={{ flex: 1 }}>{`Para ofrecer (${products.length})`}</Typography>
        <Button size="small" onClick={toggle}>{hidden ? 'Mostrar' : 'Ocultar'}</Button>
      </Box>
      {!hidden && (
        <Box role="list" aria-label="Productos para ofrecer" sx={{ display: 'flex', gap: 1, overflowX: 'auto', pb: 0.5 }}>
          {products.map((p) => {
            const bs = exchangeRate ? lineTotalWithVat({ unitPrice: p.price, vatRate: p.vatRate, discount: 0, quantity: 1 }, exchangeRate) : null;
            const price = [bs !== null ? formatBs(bs) : null, formatUsd(p.price), p.esServicio || p.stock >= SERVICE_STOCK ? null : `Hay ${p.stock}`]
              .filter(Boolean).join(' · ');
            const lots = lotsText(lotsOf(potenciados?.[p.id]));
            return (
              <Box key={p.id} role="listitem" sx={{ flex: '0 0 270px' }}>
                <Button fullWidth variant="outlined" onClick={() => onPick(p.id)}
                  sx={{ display: 'block', textAlign: 'left', textTransform: 'none', height: '100%', py: 0.75 }}>
                  <Typography variant="body2" noWrap>{p.name}</Typography>
                  <Typography variant="caption" component="div" color="text.secondary">{price}</Typography>
                  {lots && <Typography variant="caption" component="div" color="text.secondary" noWrap>{lots}</Typography>}
                </Button>
              </Box>
            );
          })}
        </Box>
      )}
    </Box>
  );
});
