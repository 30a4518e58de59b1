// An organisation's seats and contract documents, read by its set-up, payments and console.
import { api_endpoints as e } from '../../kit/api/endpoints';
import { blobOnly, get } from '../../kit/api/methods';
import { segment, type Id } from '../../kit/api/paths';

export const getSeats = (token: string) => get(e.org_seats, token);
export const getContractDocuments = (token: string) => get(`${e.org_root}/documents`, token);
export const getContractDocumentLink = async (token: string, id: Id) => get<{ url: string }>(`${e.org_root}/documents/${segment(id)}/download`, token);
export const getContractDocumentFile = async (token: string, id: Id) => blobOnly(`${e.org_root}/documents/${segment(id)}/file`, token);
