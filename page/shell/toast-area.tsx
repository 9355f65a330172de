// The toast area of both root trees: top right, rich colours, a close button on each,
// expanded, four at most in view, 2.5 s unless a toast says otherwise.
import { Toaster } from 'sonner';

export function ToastArea() {
  return <Toaster position="top-right" richColors closeButton expand visibleToasts={4} duration={2500} />;
}
