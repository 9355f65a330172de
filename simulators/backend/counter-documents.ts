// Documents made at the counter that the back end numbers: quotes (quotes.ts).
// Prescriptions made at the counter live with the other prescriptions (prescriptions.ts).
import type { Route } from './http';
import { quoteRoutes } from './quotes';

export const counterDocumentRoutes: Route[] = [...quoteRoutes];
