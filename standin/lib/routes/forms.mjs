// The outside form service the contact page posts to: /__forms/<form> on the service's port.
// It records each submission's fields; with CORS refused it turns away the page's fetch (as a
// service whose cross-origin rules do not admit the page) but takes the browser's own post.
import { readBody, sendJson } from '../http.mjs';

export async function handleFormService(state, req, res, url) {
  const origin = req.headers.origin;
  const fetched = req.headers['sec-fetch-mode'] === 'cors';
  if (req.method === 'OPTIONS') {
    if (state.forms.refuseCors) {
      res.writeHead(403).end();
      return;
    }
    res.writeHead(204, {
      'Access-Control-Allow-Origin': origin ?? '*',
      'Access-Control-Allow-Methods': 'POST',
      'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? 'Accept',
    });
    res.end();
    return;
  }
  if (req.method !== 'POST') {
    sendJson(res, 405, { error: 'Method not allowed' });
    return;
  }
  if (fetched && state.forms.refuseCors) {
    // No Access-Control-Allow-Origin: the page's fetch fails and nothing is taken.
    res.writeHead(403, { 'Content-Type': 'text/plain' }).end('Cross-origin requests are not accepted');
    return;
  }
  const raw = await readBody(req);
  const contentType = req.headers['content-type'] ?? '';
  let fields = [];
  try {
    const form = await new Response(raw, { headers: { 'content-type': contentType } }).formData();
    fields = [...form.entries()].map(([name, value]) => [name, typeof value === 'string' ? value : value.name]);
  } catch {
    sendJson(res, 400, { errors: [{ message: 'Form data could not be read' }] }, origin ? { 'Access-Control-Allow-Origin': origin } : {});
    return;
  }
  const submission = { form: url.pathname.slice('/__forms/'.length), fields, via: fetched ? 'fetch' : 'browser', at: new Date().toISOString() };
  state.forms.submissions.push(submission);
  if (fetched) {
    sendJson(res, 200, { ok: true, next: '/thanks' }, origin ? { 'Access-Control-Allow-Origin': origin } : {});
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  res.end('<!doctype html><title>Thanks</title><h1>Thanks!</h1><p>The form was submitted.</p>');
}

/** Test controls: the submissions so far, and refusing the page's cross-origin requests. */
export const FORM_CONTROLS = {
  'GET /__control/forms': ({ ctx }) => ({ submissions: ctx.state.forms.submissions, refuseCors: ctx.state.forms.refuseCors }),
  'PATCH /__control/forms': ({ ctx, body }) => {
    ctx.state.forms.refuseCors = body?.refuseCors === true;
    return { refuseCors: ctx.state.forms.refuseCors };
  },
};
