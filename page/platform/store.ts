// Key-value store files in the configuration folder (".pairing.dat", ".fiscal.dat",
// ".thermal.dat"). Changes live in the host's memory until `save` writes the
// file atomically.
import { z } from 'zod';
import { invoke, invokeAs } from './invoke';

const GetSchema = z.object({ exists: z.boolean(), value: z.unknown() });

export interface Store {
  readonly path: string;
  /** The value, or undefined when the key is absent (a stored null stays null). */
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  has(key: string): Promise<boolean>;
  delete(key: string): Promise<boolean>;
  keys(): Promise<string[]>;
  entries<T = unknown>(): Promise<[string, T][]>;
  save(): Promise<void>;
  /** Reads the file again, dropping unsaved changes. */
  reload(): Promise<void>;
}

export type StoreLoader = (path: string) => Promise<Store>;

let storeLoader: StoreLoader = loadHostStore;

/** Tests only: store files from another implementation (testing/memory-store.ts); no argument restores the host's. */
export function setStoreBackend(loader: StoreLoader = loadHostStore): void {
  storeLoader = loader;
}

/** `path` is a bare file name; the host refuses separators, "." and "..". */
export function loadStore(path: string): Promise<Store> {
  return storeLoader(path);
}

async function loadHostStore(path: string): Promise<Store> {
  await invoke('store|load', { path });
  return {
    path,
    async get<T>(key: string) {
      const answer = await invokeAs(GetSchema, 'store|get', { path, key });
      return answer.exists ? (answer.value as T) : undefined;
    },
    async set(key, value) {
      await invoke('store|set', { path, key, value });
    },
    has: (key) => invokeAs(z.boolean(), 'store|has', { path, key }),
    delete: (key) => invokeAs(z.boolean(), 'store|delete', { path, key }),
    keys: () => invokeAs(z.array(z.string()), 'store|keys', { path }),
    async entries<T>() {
      const rows = await invokeAs(z.array(z.tuple([z.string(), z.unknown()])), 'store|entries', { path });
      return rows as [string, T][];
    },
    async save() {
      await invoke('store|save', { path });
    },
    async reload() {
      await invoke('store|reload', { path });
    },
  };
}
