// Opacity strengths shared by the soft, outlined and filled component variants.
export const opacityTokens = {
  soft: { bg: 0.16, hoverBg: 0.32, commonBg: 0.08, commonHoverBg: 0.16, border: 0.24 },
  outlined: { border: 0.48 },
  filled: { commonHoverBg: 0.72 },
  switchTrack: 1,
  switchTrackDisabled: 0.48,
  inputPlaceholder: 1,
  inputUnderline: 0.32,
} as const;

export type OpacityTokens = typeof opacityTokens;
