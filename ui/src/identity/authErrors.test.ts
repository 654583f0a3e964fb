import { describe, expect, it } from 'vitest';
import { codeDigits, sendCodeErrorMessage, verifyCodeErrorMessage } from './authErrors';

describe('send-code error texts', () => {
  it.each([
    [
      { message: 'For security purposes, you can only request this once every 60 seconds', status: 429 },
      'Wait a moment before requesting another code.',
    ],
    [
      { message: 'For security purposes, you can only request this after 59 seconds.', status: 429 },
      'Too many requests. Try again in a minute.',
    ],
    [{ message: 'email rate limit exceeded', status: 429 }, 'Too many requests. Try again in a minute.'],
    [{ message: 'Rate-Limit reached' }, 'Too many requests. Try again in a minute.'],
    [{ message: 'ratelimit' }, 'Too many requests. Try again in a minute.'],
    [{ message: 'something', statusCode: 429 }, 'Too many requests. Try again in a minute.'],
    [{ message: 'Error sending magic link email', status: 500 }, "Couldn't send the sign-in code. Check your email and try again."],
    [{ message: '', status: 500 }, "Couldn't send the sign-in code right now. Try again in a moment."],
    [{ message: 'Internal Server Error' }, "Couldn't send the sign-in code right now. Try again in a moment."],
    [{ message: 'Invalid email address', status: 400 }, "That email doesn't look right."],
    [{ message: 'Signups not allowed for otp', status: 422 }, 'Signups not allowed for otp'],
    [{ message: '' }, "Couldn't send the sign-in code."],
    [null, "Couldn't send the sign-in code."],
  ])('%j → %s', (error, text) => {
    expect(sendCodeErrorMessage(error)).toBe(text);
  });
});

describe('verify-code error texts', () => {
  it.each([
    [{ message: 'Token has expired or is invalid' }, "That code isn't right. Check it and try again."],
    [{ message: 'Code has expired' }, 'Code expired. Request a new one.'],
    [{ message: 'Invalid OTP' }, "That code isn't right. Check it and try again."],
    [{ message: 'token mismatch' }, "That code isn't right. Check it and try again."],
    [{ message: 'Network request failed' }, 'Network request failed'],
    [{ message: '' }, "Couldn't verify the code."],
  ])('%j → %s', (error, text) => {
    expect(verifyCodeErrorMessage(error)).toBe(text);
  });
});

describe('code field', () => {
  it.each([
    ['12a34-5', '12345'],
    ['12345678', '123456'],
    [' 98 76 54 ', '987654'],
    ['abc', ''],
  ])('%j keeps %j', (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });
});
