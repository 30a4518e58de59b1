// Turns the build's environment into the app's settings. Pure, so tests can give it any build.

export interface AuthSettings {
  readonly domain: string;
  readonly clientId: string;
  readonly audience: string;
}

export interface BuildSettings {
  /** Absolute base of the cloud service, ending in exactly one "/". */
  readonly apiBaseUrl: string;
  readonly auth: AuthSettings;
  /** The https origin of the service's public web site. */
  readonly publicWebOrigin: string;
  /** The payment provider's hosts for checkout, the billing portal and payment pages. */
  readonly paymentHosts: readonly string[];
  /** The payment provider's dashboard host, for staff links to customers and subscriptions. */
  readonly paymentDashboardHost: string;
  readonly extensionStoreUrl: string;
  readonly stripePublishableKey: string;
  /** The DOI resolver, PubMed and NCBI hosts the desktop plans runs with. */
  readonly scholarlyHosts: ScholarlyHostSettings;
  /** The object-storage hosts whose links to stored documents may be opened. */
  readonly storageHosts: readonly string[];
  /** The outside form service's address that the contact form posts to. */
  readonly contactFormUrl: string;
  /** The support address shown on the contact page. */
  readonly supportEmail: string;
}

export interface ScholarlyHostSettings {
  readonly doiResolverHost: string;
  readonly doiResolverAltHost: string;
  readonly pubmedHost: string;
  readonly ncbiDomain: string;
  /** Host of the example proxy link the library-link message names. */
  readonly libraryLinkExampleHost: string;
}

export const DEFAULT_SCHOLARLY_HOSTS: ScholarlyHostSettings = Object.freeze({
  doiResolverHost: 'doi.org',
  doiResolverAltHost: 'dx.doi.org',
  pubmedHost: 'pubmed.ncbi.nlm.nih.gov',
  ncbiDomain: 'ncbi.nlm.nih.gov',
  libraryLinkExampleHost: 'proxy.library.example.edu',
});

export type BuildEnv = Readonly<Record<string, string | boolean | undefined>>;

export const DEVELOPMENT_API_BASE = 'http://127.0.0.1:8000';
export const RELEASE_API_BASE = 'https://api.folvendrix.com';
export const DEFAULT_PUBLIC_WEB_ORIGIN = 'https://folvendrix.com';
export const DEFAULT_PAYMENT_HOSTS = ['checkout.stripe.com', 'billing.stripe.com', 'invoice.stripe.com'] as const;
export const DEFAULT_PAYMENT_DASHBOARD_HOST = 'dashboard.stripe.com';
export const DEFAULT_STORAGE_HOSTS = ['folvendrix.r2.cloudflarestorage.com', 'folvendrix-pdfs-prod.folvendrix.r2.cloudflarestorage.com'] as const;
export const DEFAULT_CONTACT_FORM_URL = 'https://formspree.io/f/xfvlndrx';
export const DEFAULT_SUPPORT_EMAIL = 'support@folvendrix.com';
export const DEFAULT_EXTENSION_STORE_URL = 'https://chromewebstore.google.com/detail/folvendrix-connector/kbgheplhfkpiogkonmdlbmhdnlfjpmac';

function text(env: BuildEnv, key: string): string {
  const value = env[key];
  return typeof value === 'string' ? value.trim() : '';
}

function required(env: BuildEnv, key: string): string {
  const value = text(env, key);
  if (!value) {
    throw new Error(
      `Missing ${key}. Developers: set it in web/.env (development) or web/.env.production (packaged build), ` + 'or in the environment of the build, then restart the app.',
    );
  }
  return value;
}

/** Loopback hosts may be served over plain http even by a release build. */
export function isLoopbackHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  return host === 'localhost' || host === '[::1]' || /^127(\.\d{1,3}){3}$/.test(host);
}

/** Removes one trailing "/" and appends one, so the base always ends in exactly one slash. */
export function normaliseBase(base: string): string {
  return `${base.endsWith('/') ? base.slice(0, -1) : base}/`;
}

function hostList(env: BuildEnv, key: string, fallback: readonly string[]): readonly string[] {
  const hosts = text(env, key);
  return Object.freeze(
    hosts
      ? hosts
          .split(',')
          .map((host) => host.trim().toLowerCase())
          .filter(Boolean)
      : [...fallback],
  );
}

function apiBase(env: BuildEnv, production: boolean): string {
  const raw = text(env, 'VITE_API_BASE') || (production ? RELEASE_API_BASE : DEVELOPMENT_API_BASE);
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error(`VITE_API_BASE is not an absolute address: ${raw}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error(`VITE_API_BASE must be an http or https address: ${raw}`);
  }
  // A release build talks to the service only over TLS; loopback is the local stand-in.
  if (production && url.protocol !== 'https:' && !isLoopbackHost(url.hostname)) {
    throw new Error(`VITE_API_BASE must use https in a release build (loopback excepted): ${raw}`);
  }
  return normaliseBase(raw);
}

function origin(env: BuildEnv, key: string, fallback: string): string {
  const raw = text(env, key) || fallback;
  const url = new URL(raw);
  if (url.protocol !== 'https:') throw new Error(`${key} must be an https origin: ${raw}`);
  return url.origin;
}

// The enquiry goes to an outside service: only over TLS, loopback excepted (the stand-in).
function contactForm(env: BuildEnv): string {
  const raw = text(env, 'VITE_CONTACT_FORM_URL') || DEFAULT_CONTACT_FORM_URL;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error(`VITE_CONTACT_FORM_URL is not an absolute address: ${raw}`);
  }
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && isLoopbackHost(url.hostname))) {
    throw new Error(`VITE_CONTACT_FORM_URL must be an https address: ${raw}`);
  }
  return url.href;
}

export function readSettings(env: BuildEnv, production: boolean): BuildSettings {
  const auth: AuthSettings = Object.freeze({
    domain: required(env, 'VITE_AUTH_DOMAIN'),
    clientId: required(env, 'VITE_AUTH_CLIENT_ID'),
    audience: required(env, 'VITE_AUTH_AUDIENCE'),
  });
  const hosts = text(env, 'VITE_PAYMENT_HOSTS');
  return Object.freeze({
    apiBaseUrl: apiBase(env, production),
    auth,
    publicWebOrigin: origin(env, 'VITE_PUBLIC_WEB_ORIGIN', DEFAULT_PUBLIC_WEB_ORIGIN),
    paymentHosts: Object.freeze(
      hosts
        ? hosts
            .split(',')
            .map((host) => host.trim().toLowerCase())
            .filter(Boolean)
        : [...DEFAULT_PAYMENT_HOSTS],
    ),
    paymentDashboardHost: text(env, 'VITE_PAYMENT_DASHBOARD_HOST').toLowerCase() || DEFAULT_PAYMENT_DASHBOARD_HOST,
    extensionStoreUrl: text(env, 'VITE_EXTENSION_STORE_URL') || DEFAULT_EXTENSION_STORE_URL,
    stripePublishableKey: text(env, 'VITE_STRIPE_PUBLISHABLE_KEY'),
    scholarlyHosts: Object.freeze({
      doiResolverHost: text(env, 'VITE_DOI_RESOLVER_HOST').toLowerCase() || DEFAULT_SCHOLARLY_HOSTS.doiResolverHost,
      doiResolverAltHost: text(env, 'VITE_DOI_RESOLVER_ALT_HOST').toLowerCase() || DEFAULT_SCHOLARLY_HOSTS.doiResolverAltHost,
      pubmedHost: text(env, 'VITE_PUBMED_HOST').toLowerCase() || DEFAULT_SCHOLARLY_HOSTS.pubmedHost,
      ncbiDomain: text(env, 'VITE_NCBI_DOMAIN').toLowerCase() || DEFAULT_SCHOLARLY_HOSTS.ncbiDomain,
      libraryLinkExampleHost: text(env, 'VITE_LIBRARY_LINK_EXAMPLE_HOST').toLowerCase() || DEFAULT_SCHOLARLY_HOSTS.libraryLinkExampleHost,
    }),
    storageHosts: hostList(env, 'VITE_STORAGE_HOSTS', DEFAULT_STORAGE_HOSTS),
    contactFormUrl: contactForm(env),
    supportEmail: text(env, 'VITE_SUPPORT_EMAIL') || DEFAULT_SUPPORT_EMAIL,
  });
}
