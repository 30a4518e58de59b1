// Sharing a project: who it is shared with, removing a person and handing it over.
import { api_endpoints as e } from '../../../shell/kit/api/endpoints';
import { del, get, post, put } from '../../../shell/kit/api/methods';
import { segment, type Id } from '../../../shell/kit/api/paths';

export const getSharing = async (token: string, job: Id) => get(`${e.sharing}/${segment(job)}`, token);
export const saveSharing = async (token: string, job: Id, body: unknown) => put(`${e.sharing}/${segment(job)}`, token, body);
export const removeSharedPerson = async (token: string, job: Id, email: string) => del(`${e.sharing}/${segment(job)}/${segment(email)}`, token);
export const transferOwnership = async (token: string, job: Id, email: string) => post(`${e.sharing}/${segment(job)}/transfer`, token, { email });
