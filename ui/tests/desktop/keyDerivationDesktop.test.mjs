// Inside the desktop program the master key is derived by the host's native
// libsodium (`kdf_argon2id`); in a browser by the WebAssembly build. A key
// made on one must open on the other, so both paths get the same inputs and
// must give the same bytes; what the page may not ask for is refused and the
// window keeps answering.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import sodium from 'libsodium-wrappers-sumo';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';

const CASES = [
  { passphrase: 'Desk lamp glows 7 times', salt: Array.from({ length: 16 }, (_, i) => (i * 37) % 256), m: 19456, t: 2 },
  { passphrase: '  Grüße 🦊 Zürich — "quoted" \\ back\nslash', salt: Array.from({ length: 16 }, (_, i) => 255 - i), m: 8192, t: 3 },
  { passphrase: 'x'.repeat(4096), salt: new Array(16).fill(0), m: 64, t: 1 },
];

describe('native key derivation in the desktop program', () => {
  let desktop;
  before(async () => {
    await sodium.ready;
    desktop = await startDesktop({ keyring: false });
    await desktop.open('/');
  });
  after(() => desktop?.stop());

  const hostKey = ({ passphrase, salt, m, t, p = 1 }) => desktop.invoke('kdf_argon2id', { passphrase, salt, m, t, p });

  it('gives the bytes of the WebAssembly build for the same passphrase, salt and parameters', async () => {
    for (const c of CASES) {
      const wasm = sodium.crypto_pwhash(
        32,
        new TextEncoder().encode(c.passphrase),
        Uint8Array.from(c.salt),
        c.t,
        c.m * 1024,
        sodium.crypto_pwhash_ALG_ARGON2ID13,
      );
      const native = await hostKey(c);
      assert.ok(native.ok, native.error);
      assert.equal(native.value, sodium.to_hex(wasm), `m=${c.m} t=${c.t}`);
    }
  });

  it('refuses what libsodium cannot do or the page should not ask, and keeps answering', async () => {
    const base = CASES[0];
    for (const [change, message] of [
      [{ salt: base.salt.slice(1) }, /must be 16 bytes/],
      [{ m: 4 * 1024 * 1024 }, /"m" must be from/],
      [{ t: 0 }, /"t" must be from/],
      [{ p: 4 }, /parallelism 4/],
    ]) {
      const refused = await hostKey({ ...base, ...change });
      assert.equal(refused.ok, false, JSON.stringify(change));
      assert.match(refused.error, message);
    }
    const again = await hostKey(CASES[2]);
    assert.ok(again.ok, again.error);
  });
});
