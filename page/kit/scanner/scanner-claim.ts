// The one exclusive scanner claim of the page: while a hook holds it (a dialog's
// scanner, say) every other scanner hook stays quiet. Last claim wins.
let owner: symbol | null = null;

export function claimExclusiveScanner(id: symbol): void {
  owner = id;
}

/** Releasing restores no one: an earlier claimant does not get the scanner back. */
export function releaseExclusiveScanner(id: symbol): void {
  if (owner === id) owner = null;
}

export function isScannerActive(id: symbol): boolean {
  return owner === null || owner === id;
}

export const isExclusiveOwner = (id: symbol): boolean => owner === id;
