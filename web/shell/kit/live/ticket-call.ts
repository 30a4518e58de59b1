// The one-use ticket the live connection opens with.
import { api_endpoints as e } from '../api/endpoints';
import { post } from '../api/methods';

export const requestWsTicket = (token: string) => post<{ ticket?: string }>(e.ws_ticket, token, {});
