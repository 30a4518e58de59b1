// An organisation's set-up: its billing details and the onboarding with its documents.
import { api_endpoints as e } from '../../kit/api/endpoints';
import { blobOnly, del, get, multipart, post } from '../../kit/api/methods';
import { path, type Id } from '../../kit/api/paths';

export const startBillingSetup = (token: string) => post(`${e.org_root}/billing/setup-session`, token, {});
export const confirmBillingSetup = (token: string, sessionId: string) => post(`${e.org_root}/billing/confirm`, token, { session_id: sessionId });
export const saveBillingContact = (token: string, body: unknown) => post(`${e.org_root}/billing/contact`, token, body);

export const getOnboarding = (token: string) => get('onboarding', token);
export const uploadOnboardingDocument = async (token: string, id: Id, file: Blob, filename?: string) => multipart('POST', path`onboarding/${id}/documents`, token, file, filename);
export const removeOnboardingDocument = async (token: string, id: Id, document: Id) => del(path`onboarding/${id}/documents/${document}`, token);
export const getOnboardingDocumentLink = async (token: string, id: Id, document: Id) => get<{ url: string }>(path`onboarding/${id}/documents/${document}/download`, token);
export const getOnboardingDocumentFile = async (token: string, id: Id, document: Id) => blobOnly(path`onboarding/${id}/documents/${document}/file`, token);
export const submitOnboarding = async (token: string, id: Id) => post(path`onboarding/${id}/submit`, token, {});
