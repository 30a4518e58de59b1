// The signed-in user's own records the shell reads, and the public resend of a verification e-mail.
import { publicPost } from '../api/client';
import { api_endpoints as e } from '../api/endpoints';
import { get } from '../api/methods';

export const getUserCredits = <T = unknown>(token: string) => get<T>(e.user_credits, token);
export const resendVerification = async (email: string): Promise<void> => {
  await publicPost(e.resend_verification, { email });
};
