// The enquiry form's values, their checks and the fields the form service receives.

export interface ContactValues {
  name: string;
  email: string;
  organisation: string;
  topic: string;
  message: string;
}

export type ContactErrors = Partial<Record<keyof ContactValues, string>>;

export const CONTACT_TOPICS = ['Book a demo', 'Pricing & institutional licences', 'Technical support', 'Partnership or research collaboration', 'Something else'] as const;

export const EMPTY_CONTACT: ContactValues = { name: '', email: '', organisation: '', topic: '', message: '' };

const EMAIL = /^\S+@\S+\.\S+$/;

export function validateContact(values: ContactValues): ContactErrors {
  const errors: ContactErrors = {};
  if (values.name.trim().length < 2) errors.name = 'Please tell us your name';
  if (!EMAIL.test(values.email)) errors.email = 'That does not look like an email address';
  if (!values.topic) errors.topic = 'Pick the closest topic';
  if (values.message.trim().length < 20) errors.message = 'A sentence or two more will help us answer properly';
  return errors;
}

/** The fields as the form service gets them, in the order sent. */
export function contactFields(values: ContactValues): Array<[string, string]> {
  return [
    ['name', values.name],
    ['email', values.email],
    ['organisation', values.organisation.trim() === '' ? '(not given)' : values.organisation],
    ['topic', values.topic],
    ['message', values.message],
    ['_subject', `Folvendrix enquiry — ${values.topic}`],
  ];
}

export function contactFormData(values: ContactValues): FormData {
  const data = new FormData();
  for (const [name, value] of contactFields(values)) data.append(name, value);
  return data;
}

/** The failure text logged for a refused submission: the status and the service's first error. */
export async function formServiceFailure(response: Response): Promise<string> {
  let first = '';
  try {
    const body = (await response.json()) as { errors?: Array<{ message?: unknown }>; error?: unknown };
    const message = body.errors?.[0]?.message ?? body.error;
    if (typeof message === 'string') first = message;
  } catch {
    // No JSON body: the status alone says enough.
  }
  return `Form service error ${response.status}: ${first}`;
}
