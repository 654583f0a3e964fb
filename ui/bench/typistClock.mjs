// A typist for Chromium who presses each key at its own time, whatever the
// page is doing: key n goes down at start + n × gap. Playwright's typing
// sends a key only after the page has handled the one before, so a page busy
// between two keys delays the next key's sending, and the key's event (time
// stamped when the browser makes it) no longer carries the wait the user sees.

const SPECIAL = { ' ': { code: 'Space', keyCode: 32 } };

function describe(char) {
  if (SPECIAL[char]) return { key: char, ...SPECIAL[char] };
  if (/^[a-z]$/i.test(char)) return { key: char, code: `Key${char.toUpperCase()}`, keyCode: char.toUpperCase().charCodeAt(0) };
  throw new Error(`the clock typist has no key for ${JSON.stringify(char)}`);
}

/**
 * Types `text` into the focused element of `page` over DevTools input events:
 * each key down and up at start + n × `gapMs`, not waiting for the page's
 * answer to earlier keys. Resolves once every key has been answered.
 */
export async function typeOnTheClock(page, text, gapMs) {
  const cdp = await page.context().newCDPSession(page);
  const answers = [];
  const start = performance.now();
  try {
    for (let n = 0; n < text.length; n++) {
      const wait = start + n * gapMs - performance.now();
      if (wait > 0) await new Promise((r) => setTimeout(r, wait));
      const { key, code, keyCode } = describe(text[n]);
      const common = { key, code, windowsVirtualKeyCode: keyCode };
      answers.push(
        cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...common, text: key, unmodifiedText: key }),
        cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common }),
      );
    }
    await Promise.all(answers);
  } finally {
    await cdp.detach().catch(() => {});
  }
}
