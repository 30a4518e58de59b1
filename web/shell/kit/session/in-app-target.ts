// Return paths and in-app links arrive from outside (redirect state, the service's
// notifications); only a path that stays on the app's own origin is ever followed.

const PROBE_ORIGIN = 'http://app.invalid';

/**
 * The path, query and fragment of `value` when it is an in-app path, else null. The check
 * parses against a fixed special-scheme origin, because the desktop's own scheme has an opaque
 * origin to the URL parser, and backslashes count as slashes for web addresses.
 */
export function inAppTarget(value: unknown): string | null {
  if (typeof value !== 'string' || !isLocalPath(value)) return null;
  let url: URL;
  try {
    url = new URL(value, PROBE_ORIGIN);
  } catch {
    return null;
  }
  if (url.origin !== PROBE_ORIGIN) return null;
  // Dot segments resolve after the check: "/..//evil.example" becomes "//evil.example", which a
  // browser follows to another host. What is returned is judged again.
  const target = `${url.pathname}${url.search}${url.hash}`;
  return isLocalPath(target) ? target : null;
}

/** A path from the origin's root, not a scheme-relative address in disguise. */
function isLocalPath(value: string): boolean {
  if (!value.startsWith('/') || value.startsWith('//')) return false;
  // "/\evil.example" is "//evil.example" to a browser; control characters are stripped by it.
  return !/[\\\u0000-\u001f\u007f]/.test(value);
}
