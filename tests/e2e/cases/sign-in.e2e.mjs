// Sign-in through the real SDK in the built app, in browser and desktop mode.
//
// The app's sign-in pages are being built; these tests are written once their DOM hooks are
// known. What they can use already:
//   harness.open({ mode: 'browser' | 'desktop', path, desktop })   a page in a fresh context
//   harness.control                                                 the stand-ins' test controls
//   lib/session.mjs   waitForStarted, authorizeRequests, issuedRefreshTokens, storageOf, watchRequests
//   lib/desktop.mjs   FakeDesktop (pass the same instance again to "restart" as the same user)
// The issuer signs the test user in without a form, so a sign-in is: click the app's sign-in
// control, then wait for the page to come back to the app's origin.
import { describe, test } from 'node:test';

describe('sign-in', () => {
  test.todo('signed out, /workspace shows the sign-in gate');
  test.todo('the authorize request carries code_challenge_method=S256 and the scope "openid profile email offline_access"');
  test.todo('after the return the page is on /workspace with data-folvendrix-started="1"');
  test.todo('returnTo "/account?x=1" lands there');
  test.todo('returnTo "//evil.example/a", "https://evil.example/" and "/\\evil.example" land on the current path and no request leaves');
  test.todo('three failing API calls after the refresh token was revoked cause exactly one authorize navigation');
  test.todo('sign-out returns to the app signed out');
});

describe('sign-in in the desktop', () => {
  test.todo('no local-storage key starts with "@@auth0spajs@@" and every stored key starts with "folvendrix:auth:protected:v1:"');
  test.todo('no storage value holds the refresh-token string the issuer handed out');
  test.todo('after a reload the user is still signed in with no authorize request');
});
