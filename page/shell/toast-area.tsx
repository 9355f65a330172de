// The toast area of both root trees: top right, rich colours, a close button on each,
// expanded, four at most in view, 2.5 s unless a toast says otherwise.
import { Toaster } from 'sonner';

/** How many toasts the area shows at once; newer ones push older ones out of view. */
export const TOASTS_IN_VIEW = 4;

export function ToastArea() {
  return <Toaster position="top-right" richColors closeButton expand visibleToasts={TOASTS_IN_VIEW} duration={2500} />;
}
