/**
 * Turns backend refusals of the sign-in steps into the texts the sign-in
 * screen shows. The first matching rule wins.
 */
export interface BackendError {
  message?: string;
  status?: number;
  statusCode?: number;
}

/** The text shown when sending a code failed. */
export function sendCodeErrorMessage(error: BackendError | null | undefined): string {
  const text = error?.message ?? '';
  const status = error?.status ?? error?.statusCode;
  if (/once every 60 seconds/i.test(text)) return 'Wait a moment before requesting another code.';
  if (/rate.?limit/i.test(text) || status === 429) return 'Too many requests. Try again in a minute.';
  if (/magic link/i.test(text)) return "Couldn't send the sign-in code. Check your email and try again.";
  if (status === 500 || /server error/i.test(text)) return "Couldn't send the sign-in code right now. Try again in a moment.";
  if (/invalid email/i.test(text)) return "That email doesn't look right.";
  return text || "Couldn't send the sign-in code.";
}

/**
 * The text shown when checking a code failed. The backend answers a wrong
 * code and an expired one with the same "Token has expired or is invalid";
 * that combined answer is most often a mistyped code, so only a text that
 * speaks of expiry alone is reported as expired.
 */
export function verifyCodeErrorMessage(error: BackendError | null | undefined): string {
  const text = error?.message ?? '';
  if (/expired/i.test(text) && !/invalid/i.test(text)) return 'Code expired. Request a new one.';
  if (/invalid|token/i.test(text)) return "That code isn't right. Check it and try again.";
  return text || "Couldn't verify the code.";
}

/** Keeps the digits of typed or pasted text, at most six. */
export function codeDigits(text: string): string {
  return text.replace(/\D+/g, '').slice(0, 6);
}
