/**
 * Browser back end of the key store: the master key is wrapped with AES-GCM
 * under a non-extractable Web Crypto key ("kek"), and both live in the
 * IndexedDB database "velliq-keystore". The kek's raw bytes can never be read
 * by page code, so a copy of the database alone does not reveal the key.
 * Each operation opens the database, does its work and closes it again.
 */
const DB_NAME = 'velliq-keystore';
const DB_VERSION = 1;
const STORE_NAME = 'keys';
const KEK_ID = 'kek';
const WRAPPED_ID = 'wrapped';
const IV_BYTES = 12;

interface KekRecord {
  id: typeof KEK_ID;
  key: CryptoKey;
}

interface WrappedRecord {
  id: typeof WRAPPED_ID;
  ciphertext: Uint8Array;
  iv: Uint8Array;
}

/** True when this page has both IndexedDB and Web Crypto's subtle interface. */
export function hasBrowserKeyStore(): boolean {
  try {
    return typeof indexedDB !== 'undefined' && indexedDB !== null && typeof crypto !== 'undefined' && !!crypto.subtle;
  } catch {
    return false;
  }
}

function openKeyDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let settled = false;
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(DB_NAME, DB_VERSION);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(STORE_NAME)) db.createObjectStore(STORE_NAME, { keyPath: 'id' });
    };
    request.onsuccess = () => {
      // A database that opens after we gave up on a blocked open is closed at once.
      if (settled) request.result.close();
      else {
        settled = true;
        resolve(request.result);
      }
    };
    request.onerror = () => {
      settled = true;
      reject(request.error ?? new Error('indexedDB open failed'));
    };
    request.onblocked = () => {
      settled = true;
      reject(new Error('indexedDB open blocked'));
    };
  });
}

function readRecord<T>(db: IDBDatabase, id: string): Promise<T | undefined> {
  return new Promise((resolve, reject) => {
    const request = db.transaction(STORE_NAME, 'readonly').objectStore(STORE_NAME).get(id);
    request.onsuccess = () => resolve(request.result as T | undefined);
    request.onerror = () => reject(request.error ?? new Error('indexedDB get failed'));
  });
}

function writeRecord(db: IDBDatabase, record: KekRecord | WrappedRecord): Promise<void> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE_NAME, 'readwrite');
    const request = tx.objectStore(STORE_NAME).put(record);
    request.onerror = () => reject(request.error ?? new Error('indexedDB put failed'));
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new Error('indexedDB put aborted'));
  });
}

function deleteRecord(db: IDBDatabase, id: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE_NAME, 'readwrite');
    tx.objectStore(STORE_NAME).delete(id);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('indexedDB delete failed'));
    tx.onabort = () => reject(tx.error ?? new Error('indexedDB delete failed'));
  });
}

async function withKeyDatabase<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  const db = await openKeyDatabase();
  try {
    return await work(db);
  } finally {
    db.close();
  }
}

/**
 * Wraps the 32 key bytes under the kek (creating a new non-extractable kek
 * when none is stored) and replaces the "wrapped" record. Throws the
 * underlying error on any failure; the database is closed in every case.
 */
export function wrapKeyIntoIndexedDb(key: Uint8Array): Promise<void> {
  return withKeyDatabase(async (db) => {
    let kek = (await readRecord<KekRecord>(db, KEK_ID))?.key;
    if (!kek) {
      kek = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
      await writeRecord(db, { id: KEK_ID, key: kek });
    }
    const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
    const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, kek, key as Uint8Array<ArrayBuffer>);
    await writeRecord(db, { id: WRAPPED_ID, ciphertext: new Uint8Array(sealed), iv });
  });
}

/**
 * Unwraps the stored key. Resolves with the 32 bytes, or null when either
 * record is missing; throws the underlying error on any failure.
 */
export function unwrapKeyFromIndexedDb(): Promise<Uint8Array | null> {
  return withKeyDatabase(async (db) => {
    const wrapped = await readRecord<WrappedRecord>(db, WRAPPED_ID);
    const kek = (await readRecord<KekRecord>(db, KEK_ID))?.key;
    if (!wrapped || !kek) return null;
    const opened = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: wrapped.iv as Uint8Array<ArrayBuffer> },
      kek,
      wrapped.ciphertext as Uint8Array<ArrayBuffer>,
    );
    return new Uint8Array(opened);
  });
}

/** Deletes the wrapped key, then the kek; a later store creates a new kek. */
export function deleteKeyFromIndexedDb(): Promise<void> {
  return withKeyDatabase(async (db) => {
    await deleteRecord(db, WRAPPED_ID);
    await deleteRecord(db, KEK_ID);
  });
}
