import { MantineProvider } from '@mantine/core';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { termsDocument } from '../legal';
import { settings } from '../../kit/settings';
import { contactFields, validateContact, EMPTY_CONTACT } from './contact-form';
import ContactPage from './ContactPage';

afterEach(() => {
  uninstallFakeDesktop();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const good = { name: 'Ada Lovelace', email: 'ada@uni.edu', organisation: '', topic: 'Technical support', message: 'We need help sizing a review.' };

describe('contact form values', () => {
  it.each([
    ['a one-letter name with blanks', { name: ' A ' }, 'name', 'Please tell us your name'],
    ['a two-letter name', { name: 'Al' }, 'name', undefined],
    ['an address without a dot after the at sign', { email: 'ada@uni' }, 'email', 'That does not look like an email address'],
    ['an address with blanks', { email: 'ada @uni.edu' }, 'email', 'That does not look like an email address'],
    ['no topic', { topic: '' }, 'topic', 'Pick the closest topic'],
    ['19 characters of message', { message: `  ${'x'.repeat(19)}  ` }, 'message', 'A sentence or two more will help us answer properly'],
    ['20 characters of message', { message: 'x'.repeat(20) }, 'message', undefined],
  ] as const)('%s', (_name, change, field, message) => {
    expect(validateContact({ ...good, ...change })[field]).toBe(message);
  });

  it('an empty form fails on every required field', () => {
    expect(Object.keys(validateContact(EMPTY_CONTACT)).sort()).toEqual(['email', 'message', 'name', 'topic']);
  });

  it('sends an empty organisation as "(not given)" and the subject with the topic', () => {
    expect(contactFields({ ...good, organisation: '   ' })).toEqual([
      ['name', 'Ada Lovelace'],
      ['email', 'ada@uni.edu'],
      ['organisation', '(not given)'],
      ['topic', 'Technical support'],
      ['message', 'We need help sizing a review.'],
      ['_subject', 'Folvendrix enquiry — Technical support'],
    ]);
  });
});

function renderPage() {
  const user = userEvent.setup();
  render(
    <MantineProvider env="test">
      <MemoryRouter>
        <ContactPage />
      </MemoryRouter>
    </MantineProvider>,
  );
  return user;
}

async function fill(user: ReturnType<typeof userEvent.setup>) {
  await user.type(screen.getByRole('textbox', { name: /Your name/ }), good.name);
  await user.type(screen.getByRole('textbox', { name: /Email/ }), good.email);
  await user.click(screen.getByPlaceholderText('Pick one'));
  await user.click(await screen.findByRole('option', { name: good.topic }));
  await user.type(screen.getByRole('textbox', { name: /Your message/ }), good.message);
}

describe('the contact page', () => {
  it('posts the fields as multipart with Accept JSON, then thanks and resets', async () => {
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => new Response('{"ok":true}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const user = renderPage();
    await fill(user);
    await user.click(screen.getByRole('button', { name: 'Send message' }));

    expect(await screen.findByText("Thanks — that's with us")).toBeInTheDocument();
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(settings.contactFormUrl);
    expect(new Headers(init.headers).get('Accept')).toBe('application/json');
    expect([...(init.body as FormData).entries()]).toEqual(contactFields(good));
    await user.click(screen.getByRole('button', { name: 'Send another message' }));
    expect(screen.getByRole('textbox', { name: /Your name/ })).toHaveValue('');
  });

  it('shows the checks and sends nothing while a field is wrong', async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    const user = renderPage();
    await user.type(screen.getByRole('textbox', { name: /Your name/ }), ' A ');
    await user.click(screen.getByRole('button', { name: 'Send message' }));

    for (const text of ['Please tell us your name', 'That does not look like an email address', 'Pick the closest topic', 'A sentence or two more will help us answer properly']) {
      expect(screen.getByText(text)).toBeInTheDocument();
    }
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('a refused answer logs the service error and offers the support address', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Response.json({ errors: [{ message: 'Form not found' }] }, { status: 404 })),
    );
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = renderPage();
    await fill(user);
    await user.click(screen.getByRole('button', { name: 'Send message' }));

    expect(await screen.findByText("We couldn't send that")).toBeInTheDocument();
    expect(logged).toHaveBeenCalledWith('Contact form failed', 'Form service error 404: Form not found');
    const alert = screen.getByRole('alert');
    expect(within(alert).getByRole('link', { name: settings.supportEmail })).toHaveAttribute('href', `mailto:${settings.supportEmail}?subject=Folvendrix%20enquiry`);
  });

  it('a request that cannot be made hands the form to the browser instead of the alert', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        throw new TypeError('Failed to fetch');
      }),
    );
    const submitted = vi.spyOn(HTMLFormElement.prototype, 'submit').mockImplementation(function (this: HTMLFormElement) {
      expect(this.getAttribute('action')).toBe(settings.contactFormUrl);
      expect(this.enctype).toBe('multipart/form-data');
      const native = [...new FormData(this).entries()];
      expect(native.sort()).toEqual(contactFields(good).sort());
    });
    const user = renderPage();
    await fill(user);
    await user.click(screen.getByRole('button', { name: 'Send message' }));

    await waitFor(() => expect(submitted).toHaveBeenCalledTimes(1));
    expect(screen.queryByText("We couldn't send that")).toBeNull();
  });

  it('in the desktop offers the public contact page and the address as text', async () => {
    const desktop = installFakeDesktop({ desktop_open_external: () => null });
    const user = renderPage();

    expect(screen.getByText('Get in touch')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Send message' })).toBeNull();
    expect(screen.queryByRole('link', { name: settings.supportEmail })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Open the contact form in your browser' }));
    await waitFor(() => expect(desktop.calls.map((c) => [c.command, c.args])).toContainEqual(['desktop_open_external', { url: `${settings.publicWebOrigin}/contact` }]));
  });
});

describe('the terms', () => {
  it('ten numbered sections of the agreed shape', () => {
    expect(termsDocument.lastUpdated).toBe('July 13, 2026');
    expect(termsDocument.sections.map((s) => [s.heading.split('.')[0], s.paragraphs.length, s.bullets.length])).toEqual([
      ['1', 0, 4],
      ['2', 4, 0],
      ['3', 1, 0],
      ['4', 2, 0],
      ['5', 2, 0],
      ['6', 1, 0],
      ['7', 1, 0],
      ['8', 4, 0],
      ['9', 2, 3],
      ['10', 2, 0],
    ]);
  });
});
