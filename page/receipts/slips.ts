// The two plain papers: the text slip (card vouchers, whose text comes ready-made) and
// the report slip (drawer, debt and cash slips: rows of label and value).
import { ALIGN_CENTER, ALIGN_LEFT, ESC_INIT, PARTIAL_CUT, RECEIPT_COLUMNS, ReceiptWriter, feedLines } from './escpos';
import type { BusinessHeader } from './receipt';

export interface TextSlipOptions {
  title?: string | null;
  /** Lines fed before the cut; 3 when absent. */
  feed?: number | null;
}

/**
 * A line of the text as printed: blanks at its end dropped, then 44 characters at a
 * time, so nothing past the paper's edge (an amount, an authorisation code) is lost.
 */
export function sliceTextSlipLine(line: string): string[] {
  const kept = line.replace(/[ \t]+$/, '');
  if (kept === '') return [''];
  const pieces: string[] = [];
  for (let at = 0; at < kept.length; at += RECEIPT_COLUMNS) pieces.push(kept.slice(at, at + RECEIPT_COLUMNS));
  return pieces;
}

export function buildTextSlipBytes(text: string, options: TextSlipOptions = {}): number[] {
  const w = new ReceiptWriter().command(ESC_INIT);
  if (options.title) w.command(ALIGN_CENTER).bold((b) => b.line(options.title ?? '')).command(ALIGN_LEFT).dashes();
  for (const line of text.replace(/\r\n?/g, '\n').split('\n')) w.lines(sliceTextSlipLine(line));
  return w.command(feedLines(options.feed ?? 3)).command(PARTIAL_CUT).bytes();
}

export interface SlipRow {
  label: string;
  value: string;
}

export interface ReportSlip {
  title: string;
  subtitle?: string | null;
  rows: readonly SlipRow[];
  secciones: readonly { titulo: string; rows: readonly SlipRow[] }[];
  highlight?: { label: string; value: string; sub?: string | null } | null;
  code?: { label: string; value: string } | null;
  notes?: readonly string[] | null;
}

export function buildReportSlipBytes(slip: ReportSlip, header: BusinessHeader): number[] {
  const w = new ReceiptWriter().command(ESC_INIT).command(ALIGN_CENTER);
  if (header.rif) w.line(header.rif);
  if (header.name) w.bold((b) => b.line(header.name));
  if (header.address) w.wrapped(header.address);
  if (header.cityState) w.line(header.cityState);
  w.line().bold((b) => b.line(slip.title));
  if (slip.subtitle) w.wrapped(slip.subtitle);
  w.command(ALIGN_LEFT).dashes();
  for (const row of slip.rows) w.twoColumns(row.label, row.value);
  for (const section of slip.secciones) {
    w.dashes().bold((b) => b.line(section.titulo));
    for (const row of section.rows) w.twoColumns(row.label, row.value);
  }
  if (slip.highlight) {
    const { label, value, sub } = slip.highlight;
    w.dashes().command(ALIGN_CENTER).line(label).bold((b) => b.line(value));
    if (sub) w.line(sub);
    w.command(ALIGN_LEFT);
  }
  if (slip.code) {
    w.dashes().command(ALIGN_CENTER).line(slip.code.label).bold((b) => b.line(slip.code?.value ?? '')).command(ALIGN_LEFT);
  }
  const notes = slip.notes ?? [];
  if (notes.length > 0) {
    w.dashes();
    for (const note of notes) w.wrapped(note);
  }
  if (header.footer) w.line().command(ALIGN_CENTER).line(header.footer).command(ALIGN_LEFT);
  return w.command(feedLines(3)).command(PARTIAL_CUT).bytes();
}
