// The notifications inbox: a page of it, clearing and deleting entries.
import { api_endpoints as e } from '../../kit/api/endpoints';
import { del, get, post } from '../../kit/api/methods';
import { segment, withQuery, type Id, type PageOptions } from '../../kit/api/paths';

export const getInbox = (token: string, { limit = 30, offset = 0 }: PageOptions = {}) =>
  get(
    withQuery(e.notifications, [
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const clearNotifications = (token: string, body: unknown) => post(`${e.notifications}/clear`, token, body);
export const deleteNotification = async (token: string, id: Id) => del(`${e.notifications}/${segment(id)}`, token);
