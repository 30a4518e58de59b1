// Short forms of the client's requests that the features' call files share.
import { apiBlob, apiCall, apiGet, apiPost, apiRequest } from './client';

export type Download = { blob: Blob; filename: string | null };

export const get = <T = unknown>(endpoint: string, token: string) => apiGet<T>(endpoint, token);
export const post = <T = unknown>(endpoint: string, token: string, body: unknown = {}) => apiPost<T>(endpoint, token, body);
export const put = <T = unknown>(endpoint: string, token: string, body: unknown) => apiRequest<T>('PUT', endpoint, token, body);
export const patch = <T = unknown>(endpoint: string, token: string, body: unknown) => apiRequest<T>('PATCH', endpoint, token, body);
export const del = <T = unknown>(endpoint: string, token: string) => apiRequest<T>('DELETE', endpoint, token);
/** A POST with no body at all (not even "{}"). */
export const postBare = <T = unknown>(endpoint: string, token: string) => apiRequest<T>('POST', endpoint, token);
/** One "file" field holding `file`. */
export const multipart = <T = unknown>(method: string, endpoint: string, token: string, file: Blob, filename?: string) => {
  const form = new FormData();
  if (filename === undefined) form.append('file', file);
  else form.append('file', file, filename);
  return apiCall<T>(endpoint, token, { method, body: form });
};
export const blobOnly = async (endpoint: string, token: string): Promise<Blob> => (await apiBlob(endpoint, token)).blob;
