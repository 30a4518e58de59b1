import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { renderApp } from '../../../../tests/render';

afterEach(() => vi.unstubAllGlobals());

describe('e-mail verification result', () => {
  it('verified: thanks the address, forgets the pending marker, signs in with the address as hint', async () => {
    sessionStorage.setItem('folvendrix_pending_verification', '1');
    const { client, user } = renderApp('/verify-email?success=true&email=ada%40example.org&message=ignored', { user: null });

    expect(await screen.findByRole('heading', { name: 'Your email is verified' })).toBeInTheDocument();
    expect(screen.getByText('ada@example.org').tagName).toBe('STRONG');
    expect(screen.queryByText(/Details:/)).not.toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe('Email verified | Folvendrix'));
    expect(sessionStorage.getItem('folvendrix_pending_verification')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(client.loginWithRedirect).toHaveBeenCalledWith({ authorizationParams: { login_hint: 'ada@example.org' } });
  });

  it('a used link shows its details as text and unfolds the help', async () => {
    const { user } = renderApp('/verify-email?success=false&message=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E', { user: null });

    expect(await screen.findByRole('heading', { name: 'This link has already been used' })).toBeInTheDocument();
    expect(screen.getByText('Details: <img src=x onerror=alert(1)>')).toBeInTheDocument();
    expect(document.querySelector('[data-verify-outcome] img')).toBeNull();
    await waitFor(() => expect(document.title).toBe('Verify your email | Folvendrix'));

    await user.click(screen.getByRole('button', { name: "Still can't sign in?" }));
    // The help unfolds with a transition: wait for it rather than racing a loaded machine.
    expect(await screen.findByRole('button', { name: 'Hide help' })).toBeInTheDocument();
    expect(await screen.findByRole('link', { name: 'Contact us' })).toHaveAttribute('href', '/contact');
  });

  it('resending: an address without "@" never reaches the service; a 429 shows the rate-limit text', async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ detail: 'slow' }), { status: 429 }));
    vi.stubGlobal('fetch', fetch);
    const { user } = renderApp('/verify-email', { user: null });

    const field = await screen.findByLabelText('Email address');
    await user.type(field, 'ada.example.org{Enter}');
    expect(screen.getByText('Enter the email address you signed up with.')).toBeInTheDocument();
    expect(fetch).not.toHaveBeenCalled();

    await user.clear(field);
    await user.type(field, ' ada@example.org {Enter}');
    expect(await screen.findByText('Too many requests. Please wait a few minutes and try again.')).toBeInTheDocument();
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/v1\/account\/resend-verification$/);
    expect(init.body).toBe('{"email":"ada@example.org"}');
  });

  it('a successful resend replaces the form with the confirmation', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(null, { status: 204 })),
    );
    const { user } = renderApp('/verify-email?email=ada%40example.org', { user: null });

    await user.click(await screen.findByRole('button', { name: 'Resend verification email' }));

    await waitFor(() => expect(screen.getByText(/a new link is on its way/)).toBeInTheDocument());
    expect(screen.queryByLabelText('Email address')).not.toBeInTheDocument();
  });
});
