// The program's files in the browser's storage (IndexedDB), one record per file, keyed by the
// page's own folder and the file's name, so two copies of the game under two paths keep two tables.
// Like a file on a disk two programs share: a file is read afresh from storage when the program
// opens it, each write lands on the stored bytes in a transaction of its own before the program
// goes on, and a tab holds the file (a Web Lock) from open to close so that two tabs ending a game
// together take turns. A write the browser refuses or leaves unanswered for five seconds fails.
'use strict';

window.numbersStorage = (function () {
  const databaseName = 'numbers';
  const storeName = 'files';
  const patienceMs = 5000;
  const folder = location.pathname.replace(/[^/]*$/, '');
  const keyOf = (name) => folder + name;
  let database = null;

  // Resolves with the promise's value, or with 'timeout' once ms have passed.
  function within(promise, ms) {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve('timeout'), ms); });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  function openDatabase() {
    return new Promise((resolve, reject) => {
      const r = indexedDB.open(databaseName, 1);
      r.onupgradeneeded = () => r.result.createObjectStore(storeName);
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  // The stored bytes, or undefined when there is no such file.
  async function read(key) {
    const t = database.transaction(storeName, 'readonly');
    const value = await request(t.objectStore(storeName).get(key));
    return value === undefined ? undefined : new Uint8Array(value);
  }

  // Replaces or splices bytes into the stored file in one transaction; resolves once the
  // transaction has committed with the write in it.
  function store(key, bytes, offset) {
    return new Promise((resolve, reject) => {
      const t = database.transaction(storeName, 'readwrite');
      let written = false;
      t.oncomplete = () => (written ? resolve(true) : reject(new Error('the write was not kept')));
      t.onabort = t.onerror = () => reject(t.error || new Error('the write was refused'));
      const files = t.objectStore(storeName);
      const put = (value) => {
        try {
          const r = files.put(value, key);
          r.onsuccess = () => { written = true; };
        } catch (e) {
          try { t.abort(); } catch (ignored) { /* already over */ }
          reject(e);
        }
      };
      if (offset === null) return put(bytes);
      files.get(key).onsuccess = (e) => {
        const old = e.target.result === undefined ? new Uint8Array(0) : new Uint8Array(e.target.result);
        const merged = new Uint8Array(Math.max(old.length, offset + bytes.length));
        merged.set(old);
        merged.set(bytes, offset);
        put(merged);
      };
    });
  }

  // Holds the file against other tabs until the returned function is called; after five seconds
  // of another tab holding it, goes on without, as the desktop's lock does.
  function hold(key) {
    if (!navigator.locks) return Promise.resolve(() => {});
    return new Promise((resolve) => {
      let settled = false;
      const giveUp = new AbortController();
      const timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        giveUp.abort();
        resolve(() => {});
      }, patienceMs);
      const goOnWithout = () => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve(() => {});
      };
      try {
        navigator.locks.request('numbers ' + key, { signal: giveUp.signal }, () => new Promise((release) => {
          if (settled) return release();
          settled = true;
          clearTimeout(timer);
          resolve(release);
        })).catch(goOnWithout); // refused (an opaque origin, say): no lock to be had
      } catch (e) {
        goOnWithout();
      }
    });
  }

  // A table stored by the page's earlier build (Emscripten's IDBFS: database "/data", store
  // "FILE_DATA"), or null. Opening never creates that database.
  function earlierTable() {
    return new Promise((resolve) => {
      let r;
      try {
        r = indexedDB.open('/data');
      } catch (e) {
        return resolve(null);
      }
      r.onupgradeneeded = () => r.transaction.abort(); // there was none
      r.onerror = () => resolve(null);
      r.onsuccess = () => {
        const old = r.result;
        if (!old.objectStoreNames.contains('FILE_DATA')) {
          old.close();
          return resolve(null);
        }
        const g = old.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get('/data/numhisco.dat');
        g.onsuccess = () => {
          old.close();
          const entry = g.result;
          resolve(entry && entry.contents ? new Uint8Array(entry.contents) : null);
        };
        g.onerror = () => {
          old.close();
          resolve(null);
        };
      };
    });
  }

  const files = new Map(); // handle -> { key, bytes, release }
  let nextHandle = 1;

  return {
    // Opens the database and carries an earlier build's table over to this page's key (left in
    // place where it was). Rejects when the browser refuses the page its storage.
    async start() {
      database = await openDatabase();
      const key = keyOf('numhisco.dat');
      if ((await read(key)) !== undefined) return;
      const old = await earlierTable();
      if (old) await store(key, old, null);
    },

    // 1 and up: a handle; -1: refused; -2: no answer in time.
    async open(name) {
      const key = keyOf(name);
      const release = await hold(key);
      // A file not stored yet reads as empty; its first write makes it.
      const done = await within(read(key).then((bytes) => bytes || new Uint8Array(0)), patienceMs)
        .catch(() => 'refused');
      if (done === 'timeout' || done === 'refused') {
        release();
        return done === 'timeout' ? -2 : -1;
      }
      const handle = nextHandle++;
      files.set(handle, { key, bytes: done, release });
      return handle;
    },

    // Copies what there is at offset into the program's memory; the count copied.
    read(handle, pointer, length, offset) {
      const f = files.get(handle);
      if (!f || offset >= f.bytes.length) return 0;
      const part = f.bytes.subarray(offset, Math.min(f.bytes.length, offset + length));
      Module.HEAPU8.set(part, pointer);
      return part.length;
    },

    // 1: kept; 0: refused or unanswered.
    async write(handle, pointer, length, offset) {
      const f = files.get(handle);
      if (!f) return 0;
      const bytes = Module.HEAPU8.slice(pointer, pointer + length);
      const grown = new Uint8Array(Math.max(f.bytes.length, offset + length));
      grown.set(f.bytes);
      grown.set(bytes, offset);
      f.bytes = grown;
      const kept = await within(store(f.key, bytes, offset), patienceMs).catch(() => false);
      return kept === true ? 1 : 0;
    },

    close(handle) {
      const f = files.get(handle);
      if (!f) return;
      files.delete(handle);
      f.release();
    },

    // For the bar: the stored table, read afresh (undefined: none yet), and a whole new one.
    async readTable() {
      return read(keyOf('numhisco.dat'));
    },
    async replaceTable(bytes) {
      const key = keyOf('numhisco.dat');
      const release = await hold(key);
      try {
        return (await within(store(key, bytes, null), patienceMs)) === true;
      } catch (e) {
        return false;
      } finally {
        release();
      }
    },
  };
})();

window.numbersFileOpen = (name) => numbersStorage.open(name);
window.numbersFileRead = (handle, pointer, length, offset) => numbersStorage.read(handle, pointer, length, offset);
window.numbersFileWrite = (handle, pointer, length, offset) => numbersStorage.write(handle, pointer, length, offset);
window.numbersFileClose = (handle) => numbersStorage.close(handle);
