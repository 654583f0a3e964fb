// What the program stores survives quitting and starting it again.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(() => desktop?.stop());

test('database rows, keychain entries and web storage survive a restart', async () => {
  await desktop.open('/');
  const db = 'sqlite:velliq.db';
  assert.equal((await desktop.invoke('plugin:sql|load', { db })).ok, true);
  assert.equal((await desktop.invoke('plugin:sql|execute', { db, query: 'CREATE TABLE kept (v TEXT)' })).ok, true);
  assert.equal((await desktop.invoke('plugin:sql|execute', { db, query: 'INSERT INTO kept VALUES (?)', values: ['row'] })).ok, true);
  assert.equal((await desktop.invoke('keychain_set', { account: 'velliq_master_key', secret: 'kept secret' })).ok, true);
  await desktop.execute("localStorage.setItem('velliq.test', 'kept')");

  await desktop.restart();
  assert.equal(desktop.programPids().length, 1);
  await desktop.open('/');
  assert.deepEqual(await desktop.invoke('plugin:sql|load', { db }), { ok: true, value: db });
  assert.deepEqual(await desktop.invoke('plugin:sql|select', { db, query: 'SELECT v FROM kept' }), { ok: true, value: [{ v: 'row' }] });
  assert.deepEqual(await desktop.invoke('keychain_get', { account: 'velliq_master_key' }), { ok: true, value: 'kept secret' });
  assert.equal(await desktop.execute("return localStorage.getItem('velliq.test')"), 'kept');
});
