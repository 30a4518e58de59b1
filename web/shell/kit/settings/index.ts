// The build's settings, read once when the shell loads. A missing sign-in setting throws here,
// which stops start-up and shows the failure page with the message.
import { readSettings, type AuthSettings } from './read-settings';

export type { AuthSettings, BuildSettings } from './read-settings';
export { isLoopbackHost } from './read-settings';

export const settings = readSettings(import.meta.env, import.meta.env.PROD);
export const authSettings: AuthSettings = settings.auth;
