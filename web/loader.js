// The site's program and data files, loaded once: the compiled program (WebAssembly and its
// emscripten factory) and the data files as the server has them; and one run's data folder.

// The site's folder: this module's own.
export const base = new URL('.', import.meta.url).href;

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
  const url = base + 'zuv-page.wasm';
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
    response = await fetch(base + 'files.txt');
  } catch (error) {
    throw new Error(`cannot load the list of data files: ${error.message}`);
  }
  if (!response.ok) throw new Error(`cannot load the list of data files (HTTP ${response.status})`);
  return (await response.text()).split('\n').map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

// The data files as the site has them: a file the server does not have (404) is left out, and
// the run meets it missing as the PC would; a server that fails otherwise stops the page.
async function loadData() {
  const files = new Map();
  await Promise.all((await dataNames()).map(async (name) => {
    let response;
    try {
      response = await fetch(base + name);
    } catch (error) {
      throw new Error(`cannot load the data file ${name}: ${error.message}`);
    }
    if (response.status === 404 || response.status === 410) return;
    if (!response.ok) throw new Error(`cannot load the data file ${name} (HTTP ${response.status})`);
    files.set(name, new Uint8Array(await response.arrayBuffer()));
  }));
  return files;
}

let loaded = null;
// Resolves to {wasm: the compiled module, files: Map of name to bytes}.
export function load() {
  loaded = loaded || Promise.all([loadScript(base + 'zuv-page.js'), compileProgram(), loadData()])
    .then(([, wasm, files]) => ({ wasm, files }));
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
