// The account page's calls: credit history, preferences, profile and sign-in security.
import { api_endpoints as e } from '../../kit/api/endpoints';
import { get, patch } from '../../kit/api/methods';
import { cursorQuery, type CursorOptions } from '../../kit/api/paths';
import type { CreditHistoryPage } from '../billing/CreditMovementsPanel';

export const getCreditHistory = (token: string, options: CursorOptions = {}) => get<CreditHistoryPage>(cursorQuery(e.user_credits_history, options), token);
export const savePreferences = (token: string, body: unknown) => patch(e.user_preferences, token, body);
export const saveThemePreference = (token: string, theme: string) => patch(e.user_preferences, token, { theme_preference: theme });
export const saveProfile = (token: string, body: unknown) => patch(e.user_profile, token, body);
export const getSecurityStatus = (token: string) => get(e.user_security, token);
