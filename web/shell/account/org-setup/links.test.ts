import { describe, expect, it } from 'vitest';

import { apiBase } from '../../kit/api/client';
import { isDocumentLink, isPaymentPage } from './links';

const storage = ['acct.r2.example.com'];
const payments = ['checkout.stripe.com', 'invoice.stripe.com'];

describe('links the service hands back', () => {
  it.each([
    ['https://acct.r2.example.com/doc.pdf?sig=1', true],
    ['https://ACCT.r2.example.com/doc.pdf', true],
    ['http://acct.r2.example.com/doc.pdf', false],
    ['https://acct.r2.example.com.evil.example/doc.pdf', false],
    ['https://other.r2.example.com/doc.pdf', false],
    [`${apiBase()}api/v1/organizations/documents/1/file`, true],
    ['javascript:alert(1)', false],
    ['not a url', false],
    [null, false],
  ])('document link %s: %s', (url, allowed) => {
    expect(isDocumentLink(url, storage)).toBe(allowed);
  });

  it.each([
    ['https://invoice.stripe.com/verify/abc', true],
    ['https://checkout.stripe.com/c/pay/1', true],
    ['http://invoice.stripe.com/verify/abc', false],
    ['https://stripe.com.evil.example/verify', false],
    [`${apiBase()}verify`, false],
  ])('payment page %s: %s', (url, allowed) => {
    expect(isPaymentPage(url, payments)).toBe(allowed);
  });
});
