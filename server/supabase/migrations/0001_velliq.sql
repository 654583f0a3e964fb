-- Velliq data model for a hosted Supabase (PostgreSQL) project.
--
-- Every row belongs to the signed-in user (user_id = auth.uid()); row-level
-- security lets a user read and change only their own rows, and the anon role
-- nothing. Timestamps are kept as the text the device sent: devices compare
-- them as text (24-character ISO 8601 UTC with milliseconds and "Z"), so the
-- value read back must be byte for byte the value written. A check makes sure
-- that the text is a timestamp.

create or replace function public.velliq_is_timestamp(value text)
returns boolean
language plpgsql
immutable
as $$
begin
  if value is null then
    return true;
  end if;
  perform value::timestamptz;
  return true;
exception when others then
  return false;
end;
$$;

-- One key verification record per account.
create table if not exists public.key_verification (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  encrypted_blob text not null,
  nonce text not null,
  kdf_algo text,
  kdf_salt text,
  kdf_params jsonb,
  kdf_iters integer,
  created_at timestamptz not null default now()
);

create table if not exists public.encrypted_entries (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  date text check (public.velliq_is_timestamp(date)),
  entry_type text,
  encrypted_blob text not null,
  nonce text not null,
  created_at text not null check (public.velliq_is_timestamp(created_at)),
  updated_at text not null check (public.velliq_is_timestamp(updated_at)),
  deleted_at text check (public.velliq_is_timestamp(deleted_at)),
  icon text,
  pinned_at text check (public.velliq_is_timestamp(pinned_at))
);
create index if not exists encrypted_entries_user_updated on public.encrypted_entries (user_id, updated_at);

create table if not exists public.app_settings (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  key text not null,
  value text,
  updated_at text not null check (public.velliq_is_timestamp(updated_at)),
  primary key (user_id, key)
);

create table if not exists public.tag_order (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  parent_path text not null default '',
  name text not null,
  position integer not null,
  updated_at text not null check (public.velliq_is_timestamp(updated_at)),
  primary key (user_id, parent_path, name)
);

create table if not exists public.user_preferences (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  journal_enabled boolean not null default true,
  notes_enabled boolean not null default true,
  updated_at text not null check (public.velliq_is_timestamp(updated_at))
);

-- Row-level security: the owner, and only the owner, for every operation.
do $$
declare
  t text;
begin
  foreach t in array array['key_verification', 'encrypted_entries', 'app_settings', 'tag_order', 'user_preferences']
  loop
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_owner_select', t);
    execute format('drop policy if exists %I on public.%I', t || '_owner_insert', t);
    execute format('drop policy if exists %I on public.%I', t || '_owner_update', t);
    execute format('drop policy if exists %I on public.%I', t || '_owner_delete', t);
    execute format('create policy %I on public.%I for select to authenticated using ((select auth.uid()) = user_id)',
                   t || '_owner_select', t);
    execute format('create policy %I on public.%I for insert to authenticated with check ((select auth.uid()) = user_id)',
                   t || '_owner_insert', t);
    execute format('create policy %I on public.%I for update to authenticated using ((select auth.uid()) = user_id) '
                   'with check ((select auth.uid()) = user_id)', t || '_owner_update', t);
    execute format('create policy %I on public.%I for delete to authenticated using ((select auth.uid()) = user_id)',
                   t || '_owner_delete', t);
    execute format('revoke all on public.%I from anon', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
  end loop;
end;
$$;

-- Realtime change notices for entries; old rows carry their primary key.
do $$
begin
  if not exists (
    select 1 from pg_publication_tables
    where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = 'encrypted_entries'
  ) then
    alter publication supabase_realtime add table public.encrypted_entries;
  end if;
end;
$$;
