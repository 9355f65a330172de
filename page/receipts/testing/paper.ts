// For receipt tests: expected papers written by hand as lines and ESC/POS commands, and
// any bytes read back into the same form, so a failing test shows the line that differs.
// The command bytes are spelled out here, apart from the code under test. Test-only.

export const INIT = [27, 64];
export const CENTER = [27, 97, 1];
export const LEFT = [27, 97, 0];
export const BOLD = [27, 69, 1];
export const PLAIN = [27, 69, 0];
export const feed = (n: number) => [27, 100, n];
export const CUT = [29, 86, 66, 0];
export const DASHES = '--------------------------------------------';

/** Bytes of a paper: each text is a line (UTF-8, then LF); each array is a command. */
export function paper(...parts: (string | number[])[]): number[] {
  const encoder = new TextEncoder();
  return parts.flatMap((part) => (typeof part === 'string' ? [...encoder.encode(part), 10] : part));
}

const NAMES: [string, number[]][] = [
  ['INIT', INIT], ['CENTER', CENTER], ['LEFT', LEFT], ['BOLD', BOLD], ['PLAIN', PLAIN], ['CUT', CUT],
];

/** Bytes as a list of lines (texts) and commands ("FEED 3", "BOLD" ...), for readable diffs. */
export function readable(bytes: readonly number[]): string[] {
  const out: string[] = [];
  const decoder = new TextDecoder();
  let text: number[] = [];
  for (let i = 0; i < bytes.length;) {
    const named = NAMES.find(([, seq]) => seq.every((b, k) => bytes[i + k] === b));
    if (named) {
      out.push(`<${named[0]}>`);
      i += named[1].length;
    } else if (bytes[i] === 27 && bytes[i + 1] === 100) {
      out.push(`<FEED ${bytes[i + 2]}>`);
      i += 3;
    } else if (bytes[i] === 10) {
      out.push(decoder.decode(new Uint8Array(text)));
      text = [];
      i += 1;
    } else {
      text.push(bytes[i]!);
      i += 1;
    }
  }
  if (text.length > 0) out.push(`<unterminated ${decoder.decode(new Uint8Array(text))}>`);
  return out;
}
