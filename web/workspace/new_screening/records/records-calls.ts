// The records step's calls: reading a file of records and the service's de-duplication of them.
import { apiCall } from '../../../shell/kit/api/client';
import { api_endpoints as e } from '../../../shell/kit/api/endpoints';
import { get, multipart, post } from '../../../shell/kit/api/methods';
import { segment, type Id } from '../../../shell/kit/api/paths';

export const parseDocument = (token: string, file: Blob, filename?: string) => multipart('POST', e.parse_documents, token, file, filename);
export const startDeduplication = (token: string, rows: unknown[]) => post(e.deduplicate, token, { rows });
export const getDeduplication = async (token: string, id: Id) => get(`${e.deduplicate}/${segment(id)}`, token);
/** Sent with keep-alive so it still arrives while the page unloads. */
export const discardDeduplication = async (token: string, id: Id) => apiCall(`${e.deduplicate}/${segment(id)}`, token, { method: 'DELETE', keepalive: true });
