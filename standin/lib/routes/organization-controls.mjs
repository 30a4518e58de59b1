// Test controls for organisations: POST /__control/organization seeds one user's organisation
// (billing state by name, set-ups, documents, a confirmation held pending for n reads, a 403 on
// seats); PATCH /__control/payment-pages names the host of the hosted checkout and set-up pages.
import { HttpError } from '../http.mjs';
import { seedOrganization } from './organization.mjs';

export const ORGANIZATION_CONTROLS = {
  'POST /__control/organization': ({ ctx, body }) => {
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new HttpError(400, { detail: 'organization needs a JSON object' });
    const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
    return seedOrganization(ctx.state, sub, body);
  },
  'PATCH /__control/payment-pages': ({ ctx, body }) => {
    if (typeof body?.host !== 'string' || body.host === '') throw new HttpError(400, { detail: 'payment-pages needs a host' });
    ctx.state.paymentPagesHost = body.host;
    return { host: ctx.state.paymentPagesHost };
  },
};
