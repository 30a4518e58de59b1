/**
 * What the user reads for a failure: a command's own message unchanged, or a raised error in its
 * text form, its kind and message ("Error: ...", "SyntaxError: ...").
 */
export function failureText(failure: unknown): string {
  return typeof failure === 'string' ? failure : String(failure);
}
