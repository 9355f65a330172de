// The printing language of the receipt printer: the few ESC/POS commands every paper
// uses, the folding of text to what the printer shows, and the line builders at 44
// columns. Pure: bytes in, bytes out; no settings, no host.

export const RECEIPT_COLUMNS = 44;

export const ESC_INIT = [27, 64] as const;
export const ALIGN_CENTER = [27, 97, 1] as const;
export const ALIGN_LEFT = [27, 97, 0] as const;
export const BOLD_ON = [27, 69, 1] as const;
export const BOLD_OFF = [27, 69, 0] as const;
const LF = 10;
export const feedLines = (n: number): number[] => [27, 100, n];
export const PARTIAL_CUT = [29, 86, 66, 0] as const;

/**
 * "N°"/"Nº" reads "Nro."; any other degree or ordinal sign reads "o"; accents and other
 * combining marks are dropped (Ñ prints N). Everything else is kept and sent as UTF-8.
 */
export function foldReceiptText(text: string): string {
  return text
    .replace(/N[\u00B0\u00BA]/g, 'Nro.')
    .replace(/[\u00B0\u00BA]/g, 'o')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '');
}

const utf8 = new TextEncoder();

/** Lines and commands of one paper, in order; `bytes()` hands the list to the printer. */
export class ReceiptWriter {
  private readonly out: number[] = [];

  command(bytes: readonly number[]): this {
    this.out.push(...bytes);
    return this;
  }

  /** The text folded, then LF; an empty text is a blank line. Never wrapped. */
  line(text = ''): this {
    this.out.push(...utf8.encode(foldReceiptText(text)), LF);
    return this;
  }

  lines(texts: readonly string[]): this {
    for (const text of texts) this.line(text);
    return this;
  }

  dashes(): this {
    return this.line('-'.repeat(RECEIPT_COLUMNS));
  }

  twoColumns(left: string, right: string): this {
    return this.line(twoColumnText(left, right));
  }

  wrapped(text: string): this {
    return this.lines(wrapText(text));
  }

  wrappedTwoColumns(left: string, right: string): this {
    return this.lines(wrappedTwoColumnText(left, right));
  }

  bold(write: (w: this) => void): this {
    this.command(BOLD_ON);
    write(this);
    return this.command(BOLD_OFF);
  }

  bytes(): number[] {
    return [...this.out];
  }
}

/** Left, at least one blank, right: 44 columns when both fit, longer when they do not. */
export function twoColumnText(left: string, right: string): string {
  const l = foldReceiptText(left);
  const r = foldReceiptText(right);
  return `${l}${' '.repeat(Math.max(1, RECEIPT_COLUMNS - l.length - r.length))}${r}`;
}

/** Greedy word wrap at 44; a word longer than a line stands alone, uncut; no words, no lines. */
export function wrapText(text: string): string[] {
  const words = foldReceiptText(text).split(/\s+/).filter((w) => w !== '');
  const out: string[] = [];
  let current = '';
  for (const word of words) {
    if (current === '') current = word;
    else if (current.length + 1 + word.length <= RECEIPT_COLUMNS) current = `${current} ${word}`;
    else {
      out.push(current);
      current = word;
    }
  }
  if (current !== '') out.push(current);
  return out;
}

/** Left wrapped; the right text on its last line when it fits there, else right-aligned below. */
export function wrappedTwoColumnText(left: string, right: string): string[] {
  const l = foldReceiptText(left);
  const r = foldReceiptText(right);
  if (l.length + 1 + r.length <= RECEIPT_COLUMNS) return [twoColumnText(l, r)];
  const wrapped = wrapText(l);
  const last = wrapped.pop() ?? '';
  if (last !== '' && last.length + 1 + r.length <= RECEIPT_COLUMNS) return [...wrapped, twoColumnText(last, r)];
  return [...wrapped, ...(last !== '' ? [last] : []), twoColumnText('', r)];
}
