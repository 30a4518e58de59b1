// Organisation logos below the API base, public like the service's own, as the app shows them
// in image elements that send no token.
import { notFound } from './helpers.mjs';

const COLORS = ['#1a33b6', '#0d7a5f', '#8e2a6b', '#b4430a'];

function initials(name) {
  const words = String(name).trim().split(/\s+/).filter(Boolean);
  return (words.length > 1 ? words[0][0] + words[1][0] : (words[0] ?? '?').slice(0, 2)).toUpperCase();
}

/** A square logo: the initials of the organisation's name on one of a few colours. */
export function logoSvg(id, name = id) {
  const sum = [...String(id)].reduce((n, ch) => n + ch.charCodeAt(0), 0);
  const color = COLORS[sum % COLORS.length];
  const text = initials(name).replace(/[^A-Z0-9]/g, '');
  return Buffer.from(
    `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">` +
      `<rect width="128" height="128" rx="28" fill="${color}"/>` +
      `<circle cx="98" cy="30" r="12" fill="#ffffff" opacity="0.35"/>` +
      `<text x="64" y="82" font-family="sans-serif" font-size="52" font-weight="700" fill="#ffffff" text-anchor="middle">${text}</text>` +
      `</svg>`,
  );
}

export const ORG_LOGO_ROUTES = [
  [
    'GET',
    'organizations/:id/logo.svg',
    ({ params, url }) => {
      if (!/^[A-Za-z0-9_-]{1,64}$/.test(params.id)) throw notFound('Logo');
      return [200, logoSvg(params.id, url.searchParams.get('name') ?? params.id), { 'Content-Type': 'image/svg+xml' }];
    },
    { public: true },
  ],
];
