// Store files in memory for page tests (setStoreBackend): the same `Store` as the
// host's service, unsaved changes kept apart from the "file" until `save`. Test-only.
import type { Store, StoreLoader } from '../store';

export interface MemoryStores {
  load: StoreLoader;
  /** What `save` last wrote, per file name: the file as it would be on disk. */
  saved: Map<string, Record<string, unknown>>;
}

export function memoryStores(initial: Record<string, Record<string, unknown>> = {}): MemoryStores {
  const saved = new Map(Object.entries(initial).map(([path, values]) => [path, structuredClone(values)]));
  const live = new Map<string, Map<string, unknown>>();
  const open = (path: string) => {
    let values = live.get(path);
    if (!values) {
      values = new Map(Object.entries(structuredClone(saved.get(path) ?? {})));
      live.set(path, values);
    }
    return values;
  };
  const load: StoreLoader = async (path) => {
    open(path);
    const store: Store = {
      path,
      async get<T>(key: string) {
        const values = open(path);
        return values.has(key) ? (structuredClone(values.get(key)) as T) : undefined;
      },
      async set(key, value) {
        open(path).set(key, structuredClone(value));
      },
      has: async (key) => open(path).has(key),
      delete: async (key) => open(path).delete(key),
      keys: async () => [...open(path).keys()],
      async entries<T>() {
        return [...open(path).entries()].map(([k, v]) => [k, structuredClone(v) as T] as [string, T]);
      },
      async save() {
        saved.set(path, Object.fromEntries(structuredClone([...open(path).entries()])));
      },
      async reload() {
        live.delete(path);
        open(path);
      },
    };
    return store;
  };
  return { load, saved };
}
