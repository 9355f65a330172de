// Ids the till makes for records that become the server's keys (customers, prescriptions
// and their items). They must not collide across tills, so Math.random is never a source:
// without a cryptographic generator the till refuses to make an id.
type CryptoSource = Pick<Crypto, 'getRandomValues'> & Partial<Pick<Crypto, 'randomUUID'>>;

/** A version-4 UUID; `source` is for tests (null: a machine without a generator). */
export function newUuid(source: CryptoSource | null = globalThis.crypto ?? null): string {
  if (source?.randomUUID) return source.randomUUID();
  if (!source?.getRandomValues) throw new Error('Este equipo no puede generar identificadores seguros: no se guardó nada.');
  const bytes = source.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40; // version 4
  bytes[8] = (bytes[8]! & 0x3f) | 0x80; // RFC 4122 variant
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
