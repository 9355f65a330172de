// Where a product sits on the shelves, as a small chip wherever a product is shown: the
// first code (the usual one when known) and how many more; the tooltip names them all.
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';

export interface ShelfLocations {
  ubicaciones?: readonly string[] | null;
  ubicacionHabitual?: string | null;
}

/** The chip's text and its label, or null when the product has no location. */
export function shelfLocationText({ ubicaciones, ubicacionHabitual }: ShelfLocations): { chip: string; label: string } | null {
  const habitual = ubicacionHabitual?.trim() || null;
  const codes = (ubicaciones ?? []).map((c) => c.trim()).filter((c) => c !== '');
  const others = habitual === null ? codes : codes.filter((c) => c !== habitual);
  const first = habitual ?? others[0];
  if (first === undefined) return null;
  const more = habitual === null ? others.length - 1 : others.length;
  const parts = [habitual !== null ? `Habitual: ${habitual}` : null,
    others.length > 0 ? `${habitual !== null ? 'También en' : 'En'}: ${others.join(', ')}` : null];
  return { chip: more > 0 ? `${first} +${more}` : first, label: parts.filter(Boolean).join(' · ') };
}

export function ShelfLocationChip(props: ShelfLocations) {
  const text = shelfLocationText(props);
  if (!text) return null;
  return (
    <Tooltip title={text.label}>
      <Chip size="small" variant="outlined" icon={<span aria-hidden>📍</span>} label={text.chip} aria-label={text.label} />
    </Tooltip>
  );
}
