// The words a non-fiscal paper may not use: a reason typed for a fiscal document
// ("Anulación de la factura 123") is printed with the till's own words ("del
// comprobante"). Fifteen replacements in a fixed order, each on the previous result.

/** Feminine article, as matched (lower case), to the masculine one the new noun takes. */
const MASCULINE: Readonly<Record<string, string>> = {
  'de las': 'de los', 'de la': 'del', 'a las': 'a los', 'a la': 'al', las: 'los', la: 'el',
  estas: 'estos', esta: 'este', dichas: 'dichos', dicha: 'dicho', unas: 'unos', una: 'un',
};
const ARTICLES = 'de las|de la|a las|a la|las|la|estas|esta|dichas|dicha|unas|una';

const hasLetters = (text: string) => text.toLowerCase() !== text.toUpperCase();

/** All capitals stay capitals; a capital first letter stays; otherwise as written. */
function keepCase(matched: string, replacement: string): string {
  if (hasLetters(matched) && matched === matched.toUpperCase()) return replacement.toUpperCase();
  const first = matched.charAt(0);
  if (hasLetters(first) && first === first.toUpperCase()) return replacement.charAt(0).toUpperCase() + replacement.slice(1);
  return replacement;
}

interface Rule {
  pattern: RegExp;
  /** From the rule's one capture group ("" when it has none). */
  replace: (group: string) => string;
}

const plain = (term: string, replacement: string): Rule => ({
  pattern: new RegExp(term, 'giu'),
  replace: () => replacement,
});

const withArticle = (term: string, replacement: string): Rule => ({
  pattern: new RegExp(`(?<![\\p{L}\\p{N}_])(${ARTICLES})\\s+${term}`, 'giu'),
  replace: (article) => `${MASCULINE[article.toLowerCase()] ?? article} ${replacement}`,
});

const RULES: readonly Rule[] = [
  plain('cr[eé]dito fiscal', 'crédito'),
  plain('d[eé]bito fiscal', 'impuesto'),
  plain('notas de cr[eé]dito', 'devoluciones'),
  plain('nota de cr[eé]dito', 'devolución'),
  withArticle('notas de d[eé]bito', 'cargos'),
  withArticle('nota de d[eé]bito', 'cargo'),
  plain('notas de d[eé]bito', 'cargos'),
  plain('nota de d[eé]bito', 'cargo'),
  withArticle('facturaci[oó]n', 'cobro'),
  plain('facturaci[oó]n', 'cobro'),
  { pattern: /facturad(os|as|o|a)/giu, replace: (ending) => `cobrad${ending.toLowerCase()}` },
  withArticle('facturas', 'comprobantes'),
  withArticle('factura', 'comprobante'),
  plain('facturas', 'comprobantes'),
  plain('factura', 'comprobante'),
];

export function toNonFiscalWording(text: string): string {
  return RULES.reduce(
    (current, rule) => current.replace(rule.pattern, (matched: string, group: unknown) =>
      keepCase(matched, rule.replace(typeof group === 'string' ? group : ''))),
    text,
  );
}
