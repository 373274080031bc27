// The site's program and data files, loaded once: the compiled program (WebAssembly and its
// emscripten factory) and the data files as the server has them; and one run's data folder.

// The site's folder: this module's own.
export const base = new URL('.', import.meta.url).href;

// The page made into one file (packaging/web/single.mjs) carries the site's files in itself, as
// globalThis.zuvFiles ({name: base64}): a page opened from file:// can fetch nothing beside it.
const embedded = globalThis.zuvFiles || null;
const embeddedUrls = new Map();
const kTypes = { '.wasm': 'application/wasm', '.js': 'text/javascript', '.txt': 'text/plain' };

// The address of one of the site's files: beside this module, or its embedded copy as a blob: URL.
export function siteUrl(name) {
  if (embedded === null || !Object.hasOwn(embedded, name)) return base + name;
  if (!embeddedUrls.has(name)) {
    const text = atob(embedded[name]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    const type = kTypes[name.slice(name.lastIndexOf('.'))] || 'application/octet-stream';
    embeddedUrls.set(name, URL.createObjectURL(new Blob([bytes], { type })));
  }
  return embeddedUrls.get(name);
}

// The address of a worklet's module among the site's files: beside this module, or its embedded
// copy as a data: URL. A page opened from file:// has an opaque origin, and Chromium's and WebKit's
// worklet loaders refuse its blob: URLs (blob:null/...); a data: URL loads in every engine.
export function siteModuleUrl(name) {
  if (embedded === null || !Object.hasOwn(embedded, name)) return base + name;
  return `data:text/javascript;base64,${embedded[name]}`;
}

function loadScript(url) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${url}`));
    document.head.appendChild(script);
  });
}

async function compileProgram() {
  const url = siteUrl('zuv-page.wasm');
  try {
    return await WebAssembly.compileStreaming(fetch(url));
  } catch (error) {
    // A server that does not call it application/wasm: compiled from its bytes then.
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot load ${url} (HTTP ${response.status})`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

// The names of the data files (files.txt: one a line, '#' a comment), as the build lists them.
async function dataNames() {
  let response;
  try {
    response = await fetch(siteUrl('files.txt'));
  } catch (error) {
    throw new Error(`cannot load the list of data files: ${error.message}`);
  }
  if (!response.ok) throw new Error(`cannot load the list of data files (HTTP ${response.status})`);
  return (await response.text()).split('\n').map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

// A data file that brings nothing for this long (no answer, or its body stops coming) is given up,
// saying so: a server that stalls does not leave a black page.
export const kDataStallMs = 20000;

// One data file from the site: {bytes, cut} (cut: how much arrived of what was announced, when
// the connection ended before the body did), or null when the server does not have it (404).
async function fetchData(name) {
  const controller = new AbortController();
  let timer = null;
  const waitAgain = () => {
    clearTimeout(timer);
    timer = setTimeout(() => controller.abort(), kDataStallMs);
  };
  const stalled = (received) => new Error(`the data file ${name} did not arrive: nothing came for ` +
    `${kDataStallMs / 1000} s${received > 0 ? ` after its first ${received} bytes` : ''}`);
  waitAgain();
  try {
    let response;
    try {
      response = await fetch(siteUrl(name), { signal: controller.signal });
    } catch (error) {
      throw controller.signal.aborted ? stalled(0) : new Error(`cannot load the data file ${name}: ${error.message}`);
    }
    if (response.status === 404 || response.status === 410) return null;
    if (!response.ok) throw new Error(`cannot load the data file ${name} (HTTP ${response.status})`);
    // What was announced: the body's length, unless the server compressed it.
    const length = response.headers.get('Content-Encoding') ? null : response.headers.get('Content-Length');
    const chunks = [];
    let received = 0;
    let cut = null;
    const reader = response.body.getReader();
    for (;;) {
      waitAgain();
      let part;
      try {
        part = await reader.read();
      } catch (error) {
        if (controller.signal.aborted) throw stalled(received);
        // The connection ended before the body: the file is what arrived, as a short file on
        // the PC's disk is what it holds.
        cut = { received, expected: length === null ? null : Number(length) };
        break;
      }
      if (part.done) break;
      chunks.push(part.value);
      received += part.value.length;
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return { bytes, cut };
  } finally {
    clearTimeout(timer);
  }
}

// The data files as the site has them: a file the server does not have (404) is left out, and
// the run meets it missing as the PC would; a file cut off on its way is what arrived of it, and
// said in `notes`; a server that fails otherwise, or stalls, stops the page.
async function loadData() {
  const files = new Map();
  const notes = [];
  await Promise.all((await dataNames()).map(async (name) => {
    const file = await fetchData(name);
    if (file === null) return;
    files.set(name, file.bytes);
    if (file.cut) {
      const of = file.cut.expected === null ? '' : ` of ${file.cut.expected}`;
      notes.push(`the data file ${name} was cut off after ${file.cut.received}${of} bytes: ` +
                 'the run reads what arrived');
    }
  }));
  for (const note of notes) console.warn(note);
  return { files, notes };
}

let loaded = null;
// Resolves to {wasm: the compiled module, files: Map of name to bytes, notes: what went wrong
// on the way that the run goes on with}.
export function load() {
  loaded = loaded || Promise.all([loadScript(siteUrl('zuv-page.js')), compileProgram(), loadData()])
    .then(([, wasm, { files, notes }]) => ({ wasm, files, notes }));
  return loaded;
}

function asBytes(value, name) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError(`data file ${name}: bytes (Uint8Array or ArrayBuffer) or null, not ${typeof value}`);
}

// The data folder of one run: the site's files, with `overrides` ({name: bytes or null}) put in
// or taken out. A name is one plain file name of the folder: nothing that could name another.
export function dataFor(files, overrides) {
  const data = new Map(files);
  for (const [name, bytes] of Object.entries(overrides || {})) {
    if (name.length === 0 || name.length > 255 || /[/\\\0]/.test(name) || name === '.' || name === '..') {
      throw new Error(`data file names are plain file names, not '${name}'`);
    }
    // The PC matches names without regard to case: an override replaces the file it would find.
    for (const existing of [...data.keys()]) {
      if (existing.toLowerCase() === name.toLowerCase()) data.delete(existing);
    }
    if (bytes !== null && bytes !== undefined) data.set(name, asBytes(bytes, name));
  }
  return data;
}
