// The document methods: every `<name>.method.ts` of this folder whose default export has
// a `key` and an `emit`. Fixed for the page's life.
import type { DocumentMethod } from './types';

const modules = import.meta.glob<{ default?: Partial<DocumentMethod> }>('./*.method.ts', { eager: true });

const isMethod = (m: Partial<DocumentMethod> | undefined): m is DocumentMethod =>
  typeof m?.key === 'string' && typeof m.emit === 'function';

export const documentMethods: readonly DocumentMethod[] = Object.keys(modules)
  .sort()
  .map((path) => modules[path]?.default)
  .filter(isMethod);

export const findDocumentMethod = (key: string): DocumentMethod | undefined => documentMethods.find((m) => m.key === key);

/** The methods offered now; one whose check throws is left out. */
export async function listEnabledDocumentMethods(): Promise<DocumentMethod[]> {
  const checks = await Promise.all(
    documentMethods.map(async (m) => {
      try {
        return (await m.isEnabled()) === true;
      } catch (error) {
        console.warn('[documentos]', `no se pudo saber si «${m.label}» está disponible:`, error instanceof Error ? error.message : error);
        return false;
      }
    }),
  );
  return documentMethods.filter((_, i) => checks[i]);
}
