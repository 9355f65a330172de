// The small brand image screens show beside a provider's actions; nothing for a key of
// no provider, and nothing once the image fails to load.
import { useState } from 'react';
import { findProvider } from './registry';
import type { BrandMarkSize } from './types';

export const BRAND_MARK_HEIGHT: Readonly<Record<BrandMarkSize, number>> = { small: 15, medium: 22, large: 34 };

export interface ProviderBrandMarkProps {
  providerKey: string | null | undefined;
  size?: BrandMarkSize;
}

export function ProviderBrandMark({ providerKey, size = 'small' }: ProviderBrandMarkProps) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const provider = findProvider(providerKey);
  if (!provider || failedUrl === provider.brand.logoUrl) return null;
  return (
    <img
      src={provider.brand.logoUrl}
      alt={provider.brand.name}
      height={BRAND_MARK_HEIGHT[size]}
      style={{ height: BRAND_MARK_HEIGHT[size], width: 'auto', display: 'inline-block', verticalAlign: 'middle' }}
      onError={() => setFailedUrl(provider.brand.logoUrl)}
    />
  );
}
