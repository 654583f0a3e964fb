// Signs a new account up inside the desktop program and creates its key,
// leaving the program on the recovery screen with the key in the keychain.
// Used by the workspace test and the workspace benchmark.

const present = (desktop, css) => desktop.execute((s) => document.querySelector(s) !== null, css);

/** Resolves with the e-mail address once the key is created. */
export async function signUpWithKey(desktop, backend, { prefix = 'desk', passphrase = 'Window frames hold 9 panes' } = {}) {
  await desktop.open('/');
  await desktop.waitFor(() => present(desktop, 'main[data-screen="welcome"] button'), 'the welcome screen', 15000);
  await desktop.click('main[data-screen="welcome"] button');
  const email = `${prefix}-${Date.now()}@example.com`;
  await desktop.waitFor(() => present(desktop, 'input[aria-label="Email"]'), 'the sign-in screen');
  await desktop.sendKeys('input[aria-label="Email"]', email);
  await desktop.click('button[aria-label="Send code"]');
  await desktop.waitFor(() => present(desktop, 'input[aria-label="6-digit code"]'), 'the code step');
  await desktop.sendKeys('input[aria-label="6-digit code"]', await backend.latestCode(email));
  await desktop.click('button[aria-label="Verify code"]');
  await desktop.waitFor(() => present(desktop, 'form[data-mode="first_time"]'), 'the key screen', 15000);
  await desktop.sendKeys('#velliq-master-key', passphrase);
  await desktop.sendKeys('#velliq-master-key-confirm', passphrase);
  await desktop.click('button[aria-label="Create master key"]');
  await desktop.waitFor(async () => new URL(await desktop.currentUrl()).pathname === '/recovery', 'the recovery screen', 30000);
  return email;
}
