// Query keys of the session room: one factory, every key holding each variable its query
// reads (the pattern is written at the top of page/shell/query-client.ts).
export const terminalKeys = {
  all: ['terminal'] as const,
  /** The stored terminal selection; written only through the provider's actions. */
  selection: () => [...terminalKeys.all, 'selection'] as const,
  /** The back end's answer about the branch (its withholding flag). */
  condicion: (branchId: string) => [...terminalKeys.all, 'condicion-de-la-sucursal', branchId] as const,
};
