// The query keys of the till's shift: every shift query hangs under ["cash-session"],
// so invalidating `all` refreshes the current shift, its X report and its drawer.
export const cashSessionKeys = {
  all: ['cash-session'] as const,
  current: (terminalId: string) => ['cash-session', 'current', terminalId] as const,
  detail: (id: string) => ['cash-session', 'detail', id] as const,
  xReport: (id: string) => ['cash-session', 'x-report', id] as const,
  gaveta: (id: string) => ['cash-session', 'gaveta', id] as const,
  /** The very dollar bills in the drawer, one row each. */
  billetes: (id: string) => ['cash-session', 'billetes', id] as const,
  /** The opening screen's reads, per till: the fiscal-day check and the last close's float. */
  diaFiscal: (terminalId: string) => ['cash-session', 'dia-fiscal', terminalId] as const,
  fondoAnterior: (terminalId: string) => ['cash-session', 'fondo-anterior', terminalId] as const,
  /** The till a shift belongs to (its local row), and the fiscal printer's settings as the X report reads them. */
  terminal: (id: string) => ['cash-session', 'terminal', id] as const,
  impresoraFiscal: ['cash-session', 'impresora-fiscal'] as const,
};
