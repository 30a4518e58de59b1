// The signed-in user's invitations to an organisation.
import { api_endpoints as e } from '../../kit/api/endpoints';
import { get, post, postBare } from '../../kit/api/methods';
import { segment, type Id } from '../../kit/api/paths';

export const getMyInvitations = <T = unknown>(token: string) => get<{ invitations: T[] }>(e.user_invitations, token);
export const acceptInvitation = async (token: string, id: Id) => post(`${e.user_invitations}/${segment(id)}/accept`, token, {});
export const declineInvitation = async (token: string, id: Id) => postBare(`${e.user_invitations}/${segment(id)}/decline`, token);
