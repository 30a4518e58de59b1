// RS256 signing keys, compact JWS and JWKS with nothing but node:crypto.
import { createHash, createPublicKey, generateKeyPairSync, randomBytes, sign, verify } from 'node:crypto';

export function base64url(input) {
  return Buffer.from(input).toString('base64url');
}

export function randomToken(bytes = 32) {
  return randomBytes(bytes).toString('base64url');
}

/** RFC 7638 thumbprint of an RSA public JWK: the key id clients see in the JWKS. */
function thumbprint(jwk) {
  const canonical = JSON.stringify({ e: jwk.e, kty: jwk.kty, n: jwk.n });
  return createHash('sha256').update(canonical).digest('base64url');
}

/** A fresh key pair for this run; the private half never leaves memory. */
export function createSigningKey() {
  const { privateKey, publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
  const jwk = publicKey.export({ format: 'jwk' });
  const kid = thumbprint(jwk);
  return {
    kid,
    privateKey,
    publicJwk: { kty: 'RSA', use: 'sig', alg: 'RS256', kid, n: jwk.n, e: jwk.e },
  };
}

export function signJwt(key, payload) {
  const header = { alg: 'RS256', typ: 'JWT', kid: key.kid };
  const input = `${base64url(JSON.stringify(header))}.${base64url(JSON.stringify(payload))}`;
  const signature = sign('sha256', Buffer.from(input), key.privateKey);
  return `${input}.${signature.toString('base64url')}`;
}

export class JwtError extends Error {}

function decodeSegment(segment, what) {
  try {
    const value = JSON.parse(Buffer.from(segment, 'base64url').toString('utf8'));
    if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error();
    return value;
  } catch {
    throw new JwtError(`token ${what} is not a JSON object`);
  }
}

/** Header and claims without any check: for tests and for reading the kid before verifying. */
export function decodeJwt(token) {
  const parts = String(token).split('.');
  if (parts.length !== 3 || parts.some((part) => part === '')) throw new JwtError('token is not a compact JWS');
  return { header: decodeSegment(parts[0], 'header'), claims: decodeSegment(parts[1], 'payload'), parts };
}

/**
 * Verifies an RS256 token against one public JWK (looked up by kid through `findKey`) and the
 * registered claims a resource server must check. Throws JwtError saying what failed.
 */
export async function verifyJwt(token, { findKey, issuer, audience, now = Math.floor(Date.now() / 1000), leeway = 0 }) {
  const { header, claims, parts } = decodeJwt(token);
  // Only RS256: a token that names "none" or an HMAC algorithm must not pass on a public key.
  if (header.alg !== 'RS256') throw new JwtError(`algorithm ${header.alg} is not accepted`);
  const jwk = await findKey(header.kid);
  if (!jwk) throw new JwtError('signing key is unknown');
  const ok = verify(
    'sha256',
    Buffer.from(`${parts[0]}.${parts[1]}`),
    createPublicKey({ key: jwk, format: 'jwk' }),
    Buffer.from(parts[2], 'base64url'),
  );
  if (!ok) throw new JwtError('signature does not verify');
  if (claims.iss !== issuer) throw new JwtError('issuer does not match');
  const audiences = Array.isArray(claims.aud) ? claims.aud : [claims.aud];
  if (!audiences.includes(audience)) throw new JwtError('audience does not match');
  if (typeof claims.exp !== 'number' || claims.exp + leeway <= now) throw new JwtError('token has expired');
  if (typeof claims.nbf === 'number' && claims.nbf - leeway > now) throw new JwtError('token is not valid yet');
  if (typeof claims.sub !== 'string' || claims.sub === '') throw new JwtError('token has no subject');
  return claims;
}
