// The hosted data model (supabase/migrations) on a real PostgreSQL 15: the
// test starts a private server on its own socket, adds the few things a hosted
// Supabase project provides (the roles anon and authenticated, auth.users,
// auth.uid() reading the request's JWT claims, the realtime publication),
// applies the migration, and then acts as two users the way the REST gateway
// does (SET ROLE plus the claims setting, one transaction per request).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(fileURLToPath(new URL('../..', import.meta.url)));
const MIGRATION = path.join(repoRoot, 'server/supabase/migrations/0001_velliq.sql');
const PG_BIN = '/usr/lib/postgresql/15/bin';

// What a hosted project provides before any migration runs.
const HOSTED_STAND_INS = `
create role anon nologin noinherit;
create role authenticated nologin noinherit;
create schema auth;
create table auth.users (id uuid primary key, email text);
create function auth.uid() returns uuid language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
                  nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')::uuid
$$;
grant usage on schema auth to anon, authenticated;
grant usage on schema public to anon, authenticated;
create publication supabase_realtime;
`;

const ALICE = '0b0a7d5e-1111-4c3a-9a55-0000000000a1';
const BOB = '0b0a7d5e-2222-4c3a-9a55-0000000000b2';
const STAMP = '2026-12-13T08:30:00.120Z';
const LATER = '2026-12-13T09:45:59.999Z';

// Each table as the client writes it: one row per user (the owner column
// filled in per user), the column it changes on update, and its key.
const TABLES = {
  encrypted_entries: {
    key: ['id'],
    row: (user) => ({
      id: user === ALICE ? '5d2f6a0e-7c1b-4e8a-9f3d-0000000000a1' : '5d2f6a0e-7c1b-4e8a-9f3d-0000000000b2',
      user_id: user,
      date: STAMP,
      entry_type: 'journal',
      encrypted_blob: 'c2VhbGVk',
      nonce: 'bm9uY2U=',
      created_at: STAMP,
      updated_at: STAMP,
      deleted_at: null,
      icon: 'star',
      pinned_at: STAMP,
    }),
    change: { updated_at: LATER },
  },
  key_verification: {
    key: ['user_id'],
    row: (user) => ({
      user_id: user,
      encrypted_blob: 'bWFya2Vy',
      nonce: 'bm9uY2U=',
      kdf_algo: 'argon2id',
      kdf_salt: '\\x00112233445566778899aabbccddeeff',
      kdf_params: '{"m":19456,"t":2,"p":1}',
      kdf_iters: null,
    }),
    change: { nonce: 'b3RoZXI=' },
  },
  app_settings: {
    key: ['user_id', 'key'],
    row: (user) => ({ user_id: user, key: 'editorFont', value: 'Inter', updated_at: STAMP }),
    change: { value: 'Lexend', updated_at: LATER },
  },
  tag_order: {
    key: ['user_id', 'parent_path', 'name'],
    row: (user) => ({ user_id: user, parent_path: '', name: 'work', position: 0, updated_at: STAMP }),
    change: { position: 3, updated_at: LATER },
  },
  user_preferences: {
    key: ['user_id'],
    row: (user) => ({ user_id: user, journal_enabled: true, notes_enabled: false, updated_at: STAMP }),
    change: { notes_enabled: true, updated_at: LATER },
  },
};

// The columns and types the client sends and reads back; timestamps it
// compares as text are text so they come back byte for byte.
const COLUMNS = {
  encrypted_entries: {
    id: 'uuid',
    user_id: 'uuid',
    date: 'text',
    entry_type: 'text',
    encrypted_blob: 'text',
    nonce: 'text',
    created_at: 'text',
    updated_at: 'text',
    deleted_at: 'text',
    icon: 'text',
    pinned_at: 'text',
  },
  key_verification: {
    user_id: 'uuid',
    encrypted_blob: 'text',
    nonce: 'text',
    kdf_algo: 'text',
    kdf_salt: 'text',
    kdf_params: 'jsonb',
    kdf_iters: 'integer',
    created_at: 'timestamp with time zone',
  },
  app_settings: { user_id: 'uuid', key: 'text', value: 'text', updated_at: 'text' },
  tag_order: { user_id: 'uuid', parent_path: 'text', name: 'text', position: 'integer', updated_at: 'text' },
  user_preferences: { user_id: 'uuid', journal_enabled: 'boolean', notes_enabled: 'boolean', updated_at: 'text' },
};

const literal = (value) => (value === null ? 'null' : `'${String(value).replaceAll("'", "''")}'`);
const where = (table, row) => TABLES[table].key.map((k) => `${k} = ${literal(row[k])}`).join(' and ');
const insertSql = (table, row) =>
  `insert into public.${table} (${Object.keys(row).join(', ')}) values (${Object.values(row).map(literal).join(', ')})`;
const updateSql = (table, row, change) =>
  `update public.${table} set ${Object.entries(change)
    .map(([k, v]) => `${k} = ${literal(v)}`)
    .join(', ')} where ${where(table, row)}`;

describe('hosted schema on PostgreSQL 15', () => {
  let dir;
  let psqlBase;
  let runAs = [];

  /** Runs SQL as the administrator; resolves to { ok, out, err }. */
  function sql(text) {
    const run = spawnSync(runAs[0] ?? `${PG_BIN}/psql`, [...runAs.slice(1), ...psqlBase], {
      input: text,
      encoding: 'utf8',
      timeout: 20000,
    });
    return { ok: run.status === 0, out: run.stdout.trim(), err: run.stderr.trim() };
  }
  const must = (text) => {
    const r = sql(text);
    assert.ok(r.ok, `${text}\n${r.err}`);
    return r.out;
  };
  /** One request as the gateway makes it: a transaction under the role with the user's claims. */
  function as(user, statement) {
    const role = user ? 'authenticated' : 'anon';
    const claims = JSON.stringify(user ? { sub: user, role } : { role });
    return sql(`begin;
set local role ${role};
select set_config('request.jwt.claims', ${literal(claims)}, true) \\g /dev/null
${statement};
commit;`);
  }

  before(() => {
    assert.ok(fs.existsSync(`${PG_BIN}/postgres`), `PostgreSQL 15 is missing (${PG_BIN}); scripts/setup.sh installs it`);
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velliq-pg-'));
    // The server refuses to run as root: then it runs as the postgres user.
    if (process.getuid() === 0) {
      fs.chownSync(dir, Number(execFileSync('id', ['-u', 'postgres'], { encoding: 'utf8' })), 0);
      runAs = ['/usr/bin/setpriv', '--reuid=postgres', '--regid=postgres', '--init-groups', '--reset-env', '--', `${PG_BIN}/psql`];
    }
    const as = (bin, args) => {
      const [cmd, ...pre] = process.getuid() === 0 ? [...runAs.slice(0, -1), `${PG_BIN}/${bin}`] : [`${PG_BIN}/${bin}`];
      const r = spawnSync(cmd, [...pre, ...args], { encoding: 'utf8', timeout: 60000 });
      assert.equal(r.status, 0, `${bin} ${args.join(' ')}\n${r.stdout}\n${r.stderr}`);
    };
    const data = path.join(dir, 'data');
    as('initdb', ['-D', data, '-U', 'admin', '--auth=trust', '-E', 'UTF8', '--locale=C', '--no-sync']);
    // Only a private socket, no TCP; fsync off: the cluster is thrown away.
    as('pg_ctl', [
      '-D',
      data,
      '-l',
      path.join(dir, 'log'),
      '-w',
      '-t',
      '30',
      'start',
      '-o',
      `-c listen_addresses='' -k ${dir} -c fsync=off -c wal_level=logical`,
    ]);
    psqlBase = ['-h', dir, '-U', 'admin', '-d', 'postgres', '-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1'];
    must(HOSTED_STAND_INS);
    must(`insert into auth.users (id, email) values (${literal(ALICE)}, 'alice@example.org'), (${literal(BOB)}, 'bob@example.org')`);
    const migration = fs.readFileSync(MIGRATION, 'utf8');
    must(migration);
    must(migration); // a second run changes nothing and fails nothing
  });

  after(() => {
    if (!dir) return;
    const stop = [...(process.getuid() === 0 ? runAs.slice(0, -1) : []), `${PG_BIN}/pg_ctl`];
    spawnSync(stop[0], [...stop.slice(1), '-D', path.join(dir, 'data'), '-m', 'immediate', '-w', 'stop'], { timeout: 30000 });
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it('has the columns and types the client sends, and entries in the realtime publication', () => {
    for (const [table, expected] of Object.entries(COLUMNS)) {
      const rows = must(`select column_name || '=' || data_type from information_schema.columns
                         where table_schema = 'public' and table_name = '${table}' order by column_name`);
      const actual = Object.fromEntries(rows.split('\n').map((line) => line.split('=')));
      assert.deepEqual(actual, expected, table);
      assert.equal(must(`select relrowsecurity from pg_class where oid = 'public.${table}'::regclass`), 't', table);
    }
    assert.equal(
      must(`select string_agg(tablename, ',') from pg_publication_tables where pubname = 'supabase_realtime'`),
      'encrypted_entries',
    );
  });

  for (const table of Object.keys(TABLES)) {
    it(`${table}: each user reads, inserts, updates and deletes only their own rows`, () => {
      const { row, change } = TABLES[table];
      const mine = row(ALICE);
      const theirs = row(BOB);
      const count = (user, r) => as(user, `select count(*) from public.${table} where ${where(table, r)}`);

      // Inserting: one's own row, yes; a row in the other's name, no; nothing at all without a sign-in.
      assert.ok(as(ALICE, insertSql(table, mine)).ok);
      const forged = as(ALICE, insertSql(table, { ...theirs }));
      assert.equal(forged.ok, false, 'insert for another user');
      assert.match(forged.err, /row-level security/);
      assert.ok(as(BOB, insertSql(table, theirs)).ok);
      assert.match(as(null, insertSql(table, row(ALICE))).err, /permission denied/);

      // Reading: only one's own row.
      assert.equal(count(ALICE, mine).out, '1');
      assert.equal(count(ALICE, theirs).out, '0');
      assert.equal(as(ALICE, `select count(*) from public.${table}`).out, '1');
      assert.match(as(null, `select count(*) from public.${table}`).err, /permission denied/);

      // Updating: the other's row is out of reach; moving one's row to the other user is refused.
      assert.equal(as(ALICE, `${updateSql(table, theirs, change)} returning 1`).out, '');
      assert.equal(
        must(
          `select count(*) from public.${table} where ${where(table, theirs)} and ${Object.entries(change)
            .map(([k, v]) => `${k} = ${literal(v)}`)
            .join(' and ')}`,
        ),
        '0',
        'the other row is unchanged',
      );
      const moved = as(ALICE, updateSql(table, mine, { user_id: BOB }));
      assert.equal(moved.ok, false, 'changing user_id');
      assert.match(moved.err, /row-level security/);
      assert.equal(as(ALICE, `${updateSql(table, mine, change)} returning 1`).out, '1');

      // Deleting: the other's row stays; one's own goes.
      assert.equal(as(ALICE, `delete from public.${table} where ${where(table, theirs)} returning 1`).out, '');
      assert.equal(count(BOB, theirs).out, '1');
      assert.equal(as(ALICE, `delete from public.${table} where ${where(table, mine)} returning 1`).out, '1');
      assert.equal(must(`select count(*) from public.${table}`), '1', "only the other user's row remains");
      must(`delete from public.${table}`);
    });
  }

  it('keeps the timestamps the client sends byte for byte and refuses text that is not one', () => {
    const entry = { ...TABLES.encrypted_entries.row(ALICE), date: '2026-01-05T23:59:59.000Z', pinned_at: null };
    assert.ok(as(ALICE, insertSql('encrypted_entries', entry)).ok);
    const back = as(
      ALICE,
      `select date || '|' || created_at || '|' || updated_at || '|' || coalesce(pinned_at, 'null')
                            from public.encrypted_entries where id = ${literal(entry.id)}`,
    );
    assert.equal(back.out, `2026-01-05T23:59:59.000Z|${STAMP}|${STAMP}|null`);
    for (const bad of ['not a time', '2026-13-45T00:00:00.000Z', '']) {
      const refused = as(ALICE, updateSql('encrypted_entries', entry, { updated_at: bad }));
      assert.equal(refused.ok, false, bad);
      assert.match(refused.err, /check constraint/, bad);
    }
    const kv = TABLES.key_verification.row(ALICE);
    assert.ok(as(ALICE, insertSql('key_verification', kv)).ok);
    assert.equal(
      as(ALICE, `select kdf_salt || '|' || kdf_params::text from public.key_verification`).out,
      `${kv.kdf_salt}|{"m": 19456, "p": 1, "t": 2}`,
    );
    must('delete from public.encrypted_entries; delete from public.key_verification');
  });
});
