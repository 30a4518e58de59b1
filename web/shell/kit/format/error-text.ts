/** A failure as the user reads it: a command's message unchanged, an error's own message. */
export function messageOf(error: unknown): string {
  if (typeof error === 'string') return error;
  return error instanceof Error ? error.message : String(error);
}
