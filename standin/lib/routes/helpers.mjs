// Shared pieces of the stand-in's route handlers: the service's error bodies and input checks.
import { HttpError } from '../http.mjs';

const NAME_LIMIT = 100;

/** The payment provider's billing-portal host, one of the payment hosts of the test settings. */
export const PAYMENT_PORTAL_HOST = 'billing.stripe.com';

/** The service's per-field validation answer: a list under `detail`. */
export function invalid(field, msg, type = 'value_error') {
  return new HttpError(422, { detail: [{ loc: ['body', field], msg, type }] });
}

export function invalidQuery(field, msg) {
  return new HttpError(422, { detail: [{ loc: ['query', field], msg, type: 'int_parsing' }] });
}

export function notFound(what) {
  return new HttpError(404, { detail: `${what} not found` });
}

export function intQuery(url, name, fallback, min, max) {
  const raw = url.searchParams.get(name);
  if (raw === null) return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) < min || Number(raw) > max) {
    throw invalidQuery(name, `Input should be a whole number from ${min} to ${max}`);
  }
  return Number(raw);
}

export function objectBody(body) {
  if (body === undefined || body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(422, { detail: [{ loc: ['body'], msg: 'Input should be a JSON object', type: 'model_type' }] });
  }
  return body;
}

export function nameField(body, field) {
  if (!(field in body)) return undefined;
  const value = body[field];
  if (value === null) return '';
  if (typeof value !== 'string') throw invalid(field, 'Input should be a valid string', 'string_type');
  const trimmed = value.trim();
  if (trimmed.length > NAME_LIMIT) throw invalid(field, `String should have at most ${NAME_LIMIT} characters`, 'string_too_long');
  return trimmed;
}
