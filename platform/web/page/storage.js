// The program's files in the browser's storage (IndexedDB), one record per file, keyed by the
// page's own folder and the file's name, so two copies of the game under two paths keep two tables.
// Like a file on a disk two programs share: a file is read afresh from storage when the program
// opens it, each write lands on the stored bytes in a transaction of its own before the program
// goes on, and a tab holds the file (a Web Lock) from open to close so that two tabs ending a game
// together take turns. A write the browser refuses or leaves unanswered for five seconds fails, as a
// full disk's does; what the game wrote is kept in memory all the same, so Download still saves it,
// and the next write the store takes puts the whole file back. Where the browser gives no storage at
// all the files live in memory alone.
export const storage = (function () {
  const databaseName = 'numbers';
  const storeName = 'files';
  const patienceMs = 5000;
  const folder = location.pathname.replace(/[^/]*$/, '');
  const keyOf = (name) => folder + name;
  let database = null; // null: not open (none given, or it went away: opened again at the next open)
  let memoryOnly = false; // the browser gave no storage: the files live in memory alone
  const memory = new Map(); // key -> bytes: each file as this tab's game last had it
  let unkept = false; // a write the store did not take: memory is ahead of it
  let stalled = null; // a write still unanswered after its five seconds; later ones fail at once
  const changed = () => window.dispatchEvent(new Event('numbers-storage'));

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
      r.onsuccess = () => {
        const db = r.result;
        // Site data cleared, or another version asked for: this connection is over.
        db.onclose = () => { if (database === db) database = null; };
        db.onversionchange = () => {
          db.close();
          if (database === db) database = null;
        };
        resolve(db);
      };
      r.onerror = () => reject(r.error);
      r.onblocked = () => reject(new Error('the storage is held by an older page'));
    });
  }

  // The database, opened again where it went away; rejects when the browser refuses or does not
  // answer in time.
  async function ready() {
    if (database) return database;
    const db = await within(openDatabase(), patienceMs);
    if (db === 'timeout') throw new Error('the storage did not answer');
    database = db;
    return db;
  }

  // A transaction on the store. One on a connection the browser closed under us (site data
  // cleared) fails; the next open of a file opens the storage again.
  function transaction(db, mode) {
    try {
      return db.transaction(storeName, mode);
    } catch (e) {
      if (database === db) database = null;
      throw e;
    }
  }

  // The stored bytes, or undefined when there is no such file.
  async function read(key) {
    const t = transaction(await ready(), 'readonly');
    const value = await request(t.objectStore(storeName).get(key));
    return value === undefined ? undefined : new Uint8Array(value);
  }

  // Replaces or splices bytes into the stored file in one transaction; resolves once the
  // transaction has committed with the write in it.
  async function store(key, bytes, offset) {
    const db = await ready();
    const t = transaction(db, 'readwrite');
    return new Promise((resolve, reject) => {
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

  const files = new Map(); // handle -> { key, bytes, release }
  let nextHandle = 1;

  // A write the store did not take: memory keeps it, and the status says so until one is taken.
  function notKept() {
    unkept = true;
    changed();
  }

  // Opens the database, once. Where the browser refuses the page its storage, or does not answer
  // in a few seconds, the files live in memory: the game plays, and the status says so. The game
  // starts beside it; each use of the files waits for it.
  let starting = null;
  function started() {
    if (!starting) {
      starting = ready().then(() => {}, () => {
        memoryOnly = true;
        database = null;
        changed();
      });
    }
    return starting;
  }

  return {
    start: started,

    // How the table is kept: 'stored', 'unkept' (writes the store did not take are in memory
    // only) or 'memory' (no storage at all).
    state() {
      return memoryOnly ? 'memory' : unkept ? 'unkept' : 'stored';
    },

    // 1 and up: a handle; -1: refused; -2: no answer in time.
    async open(name) {
      await started();
      const key = keyOf(name);
      if (memoryOnly) {
        const handle = nextHandle++;
        files.set(handle, { key, bytes: memory.get(key) || new Uint8Array(0), release: () => {} });
        return handle;
      }
      const release = await hold(key);
      // A file not stored yet reads as empty; its first write makes it. Where writes were not kept
      // the store is behind: the file is what this tab's game last had.
      const done = unkept && memory.has(key) ? memory.get(key)
        : await within(read(key).then((bytes) => bytes || new Uint8Array(0)), patienceMs).catch(() => 'refused');
      if (done === 'timeout' || done === 'refused') {
        release();
        return done === 'timeout' ? -2 : -1;
      }
      const handle = nextHandle++;
      files.set(handle, { key, bytes: done, release });
      memory.set(key, done);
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
      memory.set(f.key, grown);
      if (memoryOnly) return 1;
      // A store still busy with a write it left unanswered fails the next at once: one wait, not
      // one for every write of the game's end.
      if (stalled) {
        notKept();
        return 0;
      }
      // Behind the game's memory, the store takes the whole file; else the bytes written.
      const attempt = unkept ? store(f.key, grown, null) : store(f.key, bytes, offset);
      const kept = await within(attempt, patienceMs).catch(() => false);
      if (kept === true) {
        if (unkept) {
          unkept = false;
          changed();
        }
        return 1;
      }
      if (kept === 'timeout') {
        stalled = attempt;
        const over = () => { if (stalled === attempt) stalled = null; };
        attempt.then(over, over);
      }
      notKept();
      return 0;
    },

    close(handle) {
      const f = files.get(handle);
      if (!f) return;
      files.delete(handle);
      f.release();
    },

    // For the bar: the table as the game made it (undefined: none yet): read afresh from the store
    // where it took every write, else this tab's own; and a whole new one.
    async readTable(name) {
      await started();
      const key = keyOf(name);
      if (memoryOnly || unkept) return memory.get(key);
      try {
        const stored = await within(read(key), patienceMs);
        if (stored !== 'timeout') return stored;
      } catch (e) {
        // the store refuses a read: what this tab has is the table
      }
      if (memory.has(key)) return memory.get(key);
      throw new Error('the table could not be read');
    },
    async replaceTable(name, bytes) {
      await started();
      const key = keyOf(name);
      if (memoryOnly) {
        memory.set(key, bytes);
        return true;
      }
      const release = await hold(key);
      try {
        const kept = (await within(store(key, bytes, null), patienceMs)) === true;
        if (kept) {
          memory.set(key, bytes);
          if (unkept) {
            unkept = false;
            changed();
          }
        }
        return kept;
      } catch (e) {
        return false;
      } finally {
        release();
      }
    },
  };
})();

// The program's calls for its files.
window.numbersFileOpen = (name) => storage.open(name);
window.numbersFileRead = (handle, pointer, length, offset) => storage.read(handle, pointer, length, offset);
window.numbersFileWrite = (handle, pointer, length, offset) => storage.write(handle, pointer, length, offset);
window.numbersFileClose = (handle) => storage.close(handle);
