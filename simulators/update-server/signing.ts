// A signing key pair made at start (never stored) and the two small two-line
// files of the updater: the public key the host is built with, and each
// package's signature. Written from what the host expects, sharing no code with it.
import { generateKeyPairSync, randomBytes, sign, type KeyObject } from 'node:crypto';

const ALGORITHM_ED25519 = Buffer.from('Ed', 'latin1');

export interface SigningKey {
  /** 8 bytes, stored little-endian; comment lines name it most significant first. */
  keyId: Buffer;
  privateKey: KeyObject;
  rawPublicKey: Buffer;
}

export function makeSigningKey(): SigningKey {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const jwk = publicKey.export({ format: 'jwk' });
  return { keyId: randomBytes(8), privateKey, rawPublicKey: Buffer.from(jwk.x ?? '', 'base64url') };
}

function keyIdHex(id: Buffer): string {
  return Buffer.from(id).reverse().toString('hex').toUpperCase();
}

function twoLineFile(comment: string, blob: Buffer): string {
  return Buffer.from(`untrusted comment: ${comment}\n${blob.toString('base64')}\n`, 'utf8').toString('base64');
}

/** The host's build setting: Base64 of the two-line public-key file. */
export function publicKeySetting(key: SigningKey): string {
  return twoLineFile(
    `clave pública de actualizaciones ${keyIdHex(key.keyId)}`,
    Buffer.concat([ALGORITHM_ED25519, key.keyId, key.rawPublicKey]),
  );
}

/**
 * The manifest's "signature": Base64 of the two-line signature file, Ed25519
 * over the package's bytes. `claimedKeyId` lets a fault lie about the signer.
 */
export function signPackage(key: SigningKey, pkg: Buffer, claimedKeyId: Buffer = key.keyId): string {
  const signature = sign(null, pkg, key.privateKey);
  return twoLineFile('firma del paquete de actualización', Buffer.concat([ALGORITHM_ED25519, claimedKeyId, signature]));
}
