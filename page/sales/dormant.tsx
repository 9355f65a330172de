// A dialog that stays mounted while closed but is not drawn again on every render of the
// screen around it: the sales screen renders on each scan, and its closed dialogs (with
// their own hooks) would render with it. Open, or closing, it renders as usual; its state
// and its close transition are what they were.
import { memo, type ReactNode } from 'react';

export const Dormant = memo(
  function Dormant({ children }: { open: boolean; children: ReactNode }) {
    return children;
  },
  (before, after) => !before.open && !after.open,
);
