// Style helpers screens spread into `sx`: scrollbars, blur, line clamps, gradients
// and the soft/filled colour treatments the component defaults also use.
import type { CSSObject, Theme } from '@mui/material/styles';
import { alpha } from '@mui/material/styles';
import { grey } from './palette';
import { opacityTokens } from './opacity';

export interface BlurOptions {
  color?: string;
  blur?: number;
  imgUrl?: string;
}

export const themeMixins = {
  hideScrollX: { msOverflowStyle: 'none', scrollbarWidth: 'none', overflowX: 'auto', '&::-webkit-scrollbar': { display: 'none' } } as CSSObject,
  hideScrollY: { msOverflowStyle: 'none', scrollbarWidth: 'none', overflowY: 'auto', '&::-webkit-scrollbar': { display: 'none' } } as CSSObject,
  scrollbarStyles: (): CSSObject => ({
    scrollbarWidth: 'thin',
    scrollbarColor: `${alpha(grey[500], 0.4)} ${alpha(grey[500], 0.08)}`,
  }),
  bgBlur: ({ color = 'rgba(255 255 255 / 0.8)', blur = 6, imgUrl }: BlurOptions = {}): CSSObject =>
    imgUrl
      ? {
          position: 'relative',
          backgroundImage: `url(${imgUrl})`,
          '&::before': {
            position: 'absolute',
            inset: 0,
            zIndex: 9,
            content: '""',
            backdropFilter: `blur(${blur}px)`,
            WebkitBackdropFilter: `blur(${blur}px)`,
            backgroundColor: color,
          },
        }
      : { backdropFilter: `blur(${blur}px)`, WebkitBackdropFilter: `blur(${blur}px)`, backgroundColor: color },
  maxLine: ({ line }: { line: number }): CSSObject => ({
    overflow: 'hidden',
    display: '-webkit-box',
    textOverflow: 'ellipsis',
    WebkitLineClamp: line,
    WebkitBoxOrient: 'vertical',
  }),
  bgGradient: ({ images, sizes, positions, repeats }: { images: string[]; sizes?: string[]; positions?: string[]; repeats?: string[] }): CSSObject => ({
    backgroundImage: images.join(', '),
    backgroundSize: sizes?.join(', ') ?? 'cover',
    backgroundRepeat: repeats?.join(', ') ?? 'no-repeat',
    backgroundPosition: positions?.join(', ') ?? 'center',
  }),
  textGradient: (color: string): CSSObject => ({
    background: `linear-gradient(${color})`,
    WebkitBackgroundClip: 'text',
    WebkitTextFillColor: 'transparent',
    backgroundClip: 'text',
    color: 'transparent',
  }),
  /** Text in the colour's dark shade on its main colour at 16 % (32 % on hover). */
  softStyles: (theme: Theme, color: 'primary' | 'secondary' | 'info' | 'success' | 'warning' | 'error', hover = false): CSSObject => ({
    color: theme.palette[color].dark,
    backgroundColor: alpha(theme.palette[color].main, opacityTokens.soft.bg),
    ...(hover && { '&:hover': { backgroundColor: alpha(theme.palette[color].main, opacityTokens.soft.hoverBg) } }),
  }),
  filledStyles: (theme: Theme, tone: 'inherit' | 'black' | 'white'): CSSObject => {
    const bg = tone === 'white' ? theme.palette.common.white : theme.palette.grey[800];
    const fg = tone === 'white' ? theme.palette.grey[800] : theme.palette.common.white;
    return { color: fg, backgroundColor: bg, '&:hover': { backgroundColor: alpha(bg, opacityTokens.filled.commonHoverBg) } };
  },
  paperStyles: (theme: Theme, { blur = 20, color }: { blur?: number; color?: string } = {}): CSSObject => ({
    ...themeMixins.bgBlur({ blur, color: color ?? alpha(theme.palette.background.paper, 0.9) }),
    boxShadow: theme.customShadows.dropdown,
  }),
  borderGradient: ({ color, padding = '2px' }: { color: string; padding?: string }): CSSObject => ({
    inset: 0,
    width: '100%',
    content: '""',
    padding,
    borderRadius: 'inherit',
    position: 'absolute',
    background: color,
    mask: 'linear-gradient(#FFF 0 0) content-box, linear-gradient(#FFF 0 0)',
    WebkitMask: 'linear-gradient(#FFF 0 0) content-box, linear-gradient(#FFF 0 0)',
    maskComposite: 'exclude',
    WebkitMaskComposite: 'xor',
    pointerEvents: 'none',
  }),
  menuItemStyles: (theme: Theme): CSSObject => ({
    ...theme.typography.body2,
    padding: theme.spacing(0.75, 1),
    borderRadius: 6,
    '&:not(:last-of-type)': { marginBottom: 4 },
    '&.Mui-selected': { fontWeight: 600, backgroundColor: theme.palette.action.selected },
  }),
};

export type ThemeMixins = typeof themeMixins;
