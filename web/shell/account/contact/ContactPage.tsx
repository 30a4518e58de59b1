import { Alert, Button, Select, Text, TextInput, Textarea, ThemeIcon, Title } from '@mantine/core';
import { useRef, useState, type FormEvent } from 'react';

import { isDesktop } from '../../kit/desktop/bridge';
import { openExternal } from '../../kit/desktop/external';
import { usePageMeta } from '../../kit/events/usePageMeta';
import { BackLink } from '../legal/LegalPages';
import { settings } from '../../kit/settings';
import { CONTACT_TOPICS, EMPTY_CONTACT, contactFields, contactFormData, formServiceFailure, validateContact, type ContactErrors, type ContactValues } from './contact-form';
import classes from './ContactPage.module.css';

type SendState = 'idle' | 'sending' | 'sent' | 'error';

function Check() {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
      <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export default function ContactPage() {
  usePageMeta('Contact | Folvendrix');
  // In the desktop the page's policy admits neither the form service nor a post to it.
  const desktop = isDesktop();
  const support = settings.supportEmail;
  return (
    <div className={classes.page}>
      <BackLink to="/workspace">Back to workspace</BackLink>
      <main className={classes.canvas}>
        <div className={classes.card}>
          <div className={classes.left}>
            <Text className={classes.eyebrow}>Contact</Text>
            <Title order={1} className={classes.title}>
              Get in touch
            </Title>
            <Text className={classes.lead}>
              Whether you're scoping a systematic review, comparing tools, or sizing a licence for your department, tell us what you're working on and we'll come back with
              something useful.
            </Text>
            <div className={classes.assurances}>
              <p>
                <span className={classes.tick}>
                  <Check />
                </span>
                Demos, pricing, and technical questions all welcome
              </p>
              <p>
                <span className={classes.tick}>
                  <Check />
                </span>
                <span>Or email {desktop ? <span className={classes.plainAddress}>{support}</span> : <a href={`mailto:${support}`}>{support}</a>}</span>
              </p>
            </div>
          </div>
          <div className={classes.panel}>{desktop ? <DesktopContact support={support} /> : <ContactForm support={support} />}</div>
        </div>
      </main>
    </div>
  );
}

function DesktopContact({ support }: { support: string }) {
  return (
    <div className={classes.desktop}>
      <Title order={2} size="h3">
        Send us a message
      </Title>
      <Text c="dimmed">The contact form opens on our website in your browser.</Text>
      <Button size="md" onClick={() => void openExternal(new URL('/contact', settings.publicWebOrigin).href)}>
        Open the contact form in your browser
      </Button>
      <Text size="sm">
        Or write to <span className={classes.plainAddress}>{support}</span>
      </Text>
    </div>
  );
}

function ContactForm({ support }: { support: string }) {
  const formRef = useRef<HTMLFormElement>(null);
  const [values, setValues] = useState<ContactValues>(EMPTY_CONTACT);
  const [errors, setErrors] = useState<ContactErrors>({});
  const [state, setState] = useState<SendState>('idle');
  const set = (field: keyof ContactValues) => (value: string) => {
    setValues((current) => ({ ...current, [field]: value }));
    setErrors((current) => ({ ...current, [field]: undefined }));
  };

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const found = validateContact(values);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setState('sending');
    let response: Response;
    try {
      response = await fetch(settings.contactFormUrl, {
        method: 'POST',
        body: contactFormData(values),
        headers: { Accept: 'application/json' },
      });
    } catch (error) {
      if (error instanceof TypeError && formRef.current) {
        // The request could not be made (network, or the service's cross-origin rules):
        // the browser posts the same fields itself and shows the service's confirmation.
        formRef.current.submit();
        return;
      }
      setState('error');
      return;
    }
    if (response.ok) {
      setValues(EMPTY_CONTACT);
      setState('sent');
      return;
    }
    console.error('Contact form failed', await formServiceFailure(response));
    setState('error');
  }

  if (state === 'sent') {
    return (
      <div className={classes.sent} role="status">
        <ThemeIcon size={64} radius={64} color="teal" variant="light">
          <svg viewBox="0 0 24 24" width="32" height="32" aria-hidden="true">
            <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </ThemeIcon>
        <Title order={2} size="h3">
          Thanks — that's with us
        </Title>
        <Text>Your message has been sent. We'll get back to you at the address you gave us.</Text>
        <Button variant="outline" onClick={() => setState('idle')}>
          Send another message
        </Button>
      </div>
    );
  }

  return (
    <form ref={formRef} className={classes.form} action={settings.contactFormUrl} method="POST" encType="multipart/form-data" noValidate onSubmit={(event) => void submit(event)}>
      {state === 'error' && (
        <Alert color="red" title="We couldn't send that">
          <Text size="sm">Something went wrong sending your message. Please try again.</Text>
          <Text size="sm">
            Either way, you can reach us directly at <a href={`mailto:${support}?subject=${encodeURIComponent('Folvendrix enquiry')}`}>{support}</a>.
          </Text>
        </Alert>
      )}
      <div className={classes.row}>
        <TextInput
          label="Your name"
          name="name"
          required
          placeholder="Dr. Jordan Avery"
          value={values.name}
          error={errors.name}
          onChange={(e) => set('name')(e.currentTarget.value)}
        />
        <TextInput
          label="Email"
          name="email"
          type="email"
          required
          placeholder="j.avery@university.edu"
          value={values.email}
          error={errors.email}
          onChange={(e) => set('email')(e.currentTarget.value)}
        />
      </div>
      <TextInput
        label="Institution or organisation"
        description="Optional"
        placeholder="Evidence Synthesis Group"
        value={values.organisation}
        onChange={(e) => set('organisation')(e.currentTarget.value)}
      />
      <Select
        label="What's this about?"
        placeholder="Pick one"
        name="topic"
        required
        data={[...CONTACT_TOPICS]}
        allowDeselect={false}
        value={values.topic || null}
        error={errors.topic}
        onChange={(value) => set('topic')(value ?? '')}
      />
      <Textarea
        label="Your message"
        name="message"
        required
        autosize
        minRows={6}
        maxRows={14}
        placeholder="Tell us about your review — the question, roughly how many records, and what you need help with."
        value={values.message}
        error={errors.message}
        onChange={(e) => set('message')(e.currentTarget.value)}
      />
      {/* What a native submission sends besides the named fields above. */}
      {contactFields(values)
        .filter(([name]) => name === 'organisation' || name === '_subject')
        .map(([name, value]) => (
          <input key={name} type="hidden" name={name} value={value} />
        ))}
      <div className={classes.footer}>
        <Button type="submit" size="md" loading={state === 'sending'} className={classes.submit}>
          Send message
        </Button>
        <Text size="sm" c="dimmed">
          We only use your details to reply. No mailing list, no sharing.
        </Text>
      </div>
    </form>
  );
}
