// A static web server for the site (scripts/web.sh) and the tests: files under one folder, or
// several mounted at URL prefixes, on 127.0.0.1 only.
//   node serve.mjs FOLDER [--port N] [--mount /prefix/=FOLDER]... [--isolated] [--cors]
// --isolated sends the headers that make a page cross-origin isolated (SharedArrayBuffer); --cors
// the ones that let pages of any other origin fetch and embed the site's files.
// Only regular files whose real path lies inside their folder are served: no link out of it, and
// nothing that is not a plain file (a named pipe or a device is never opened for reading).
// Scripts, the program and the data files go compressed (brotli or gzip) to a client that takes it.
import http from 'node:http';
import fs from 'node:fs/promises';
import { constants as fsConstants } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { promisify } from 'node:util';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.json': 'application/json', '.css': 'text/css; charset=utf-8',
};
// What is sent compressed when the client takes it: text, the program and the data files (PNGs
// are compressed already).
const kCompressed = new Set(['.html', '.js', '.mjs', '.css', '.json', '.wasm', '.zuv']);
// Brotli's quality 9 makes the program 27 % smaller than gzip's in a fifth of a second; 11 saves
// 10 % more but takes 4-5 s for the program alone. Compressed bodies are kept per file version.
const kEncoders = {
  br: (body) => promisify(zlib.brotliCompress)(body, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 9, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } }),
  gzip: (body) => promisify(zlib.gzip)(body, { level: 9 }),
};
const kCacheEntries = 64;
// A link to a moment of a run holds its keys in the query, about 10 bytes a key: a long live run's
// 3000 keys make a 30 KB link, which Node's own limit for a request's head (16 KiB) would answer
// with 431. This takes the longest address Chromium sends (2 MiB) and room for the other headers.
export const kMaxRequestHeadBytes = 2 * 1024 * 1024 + 16 * 1024;

// The encoding to send for an Accept-Encoding header: br or gzip (the client's preference by
// q-value, brotli first among equals), or null for the bytes as they are.
export function chooseEncoding(header) {
  if (!header) return null;
  const quality = new Map();
  for (const part of String(header).split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';').map((s) => s.trim());
    if (!name) continue;
    let q = 1;
    for (const param of params) {
      // A q-value that does not parse counts as 0: the coding is not taken.
      if (param.startsWith('q=')) q = /^(0(\.\d{0,3})?|1(\.0{0,3})?)$/.test(param.slice(2)) ? Number(param.slice(2)) : 0;
    }
    quality.set(name, q);
  }
  const q = (name) => quality.get(name) ?? quality.get('*') ?? 0;
  let best = null;
  for (const name of ['br', 'gzip']) {
    if (q(name) > 0 && (best === null || q(name) > q(best))) best = name;
  }
  return best;
}

// The real path of `file` when it is a regular file inside `root` (a real path itself): the file
// opened without following a last link and without blocking, checked to be the file looked at.
// Resolves to {handle, stat}; throws (ENOENT-like) otherwise.
async function openInside(root, file) {
  const real = await fs.realpath(file);
  if (real !== root && !real.startsWith(root + path.sep)) throw new Error('outside the site');
  const seen = await fs.stat(real);
  if (!seen.isFile()) throw new Error('not a regular file');
  // O_NONBLOCK: should a pipe take the file's place meanwhile, open returns at once (and fstat
  // below refuses it) instead of waiting for a writer with one of the server's threads.
  const handle = await fs.open(real, fsConstants.O_RDONLY | fsConstants.O_NOFOLLOW | fsConstants.O_NONBLOCK);
  try {
    const stat = await handle.stat();
    if (!stat.isFile() || stat.dev !== seen.dev || stat.ino !== seen.ino) throw new Error('changed');
    return { handle, stat, real };
  } catch (error) {
    await handle.close();
    throw error;
  }
}

// mounts: [[prefix, folder]], longest prefix first. Resolves to the listening server.
export function serve(mounts, { port = 0, isolated = false, cors = false } = {}) {
  const sorted = [...mounts].sort((a, b) => b[0].length - a[0].length);
  const roots = new Map();  // folder -> its real path
  const cache = new Map();  // `${real}:${mtime}:${size}:${encoding}` -> compressed body (newest last)
  const compressed = async (key, body, encoding) => {
    let made = cache.get(key);
    if (!made) {
      made = kEncoders[encoding](body);
      cache.set(key, made);
      made.catch(() => cache.delete(key));
      while (cache.size > kCacheEntries) cache.delete(cache.keys().next().value);
    }
    return made;
  };
  const server = http.createServer({ maxHeaderSize: kMaxRequestHeadBytes }, async (request, response) => {
    const headers = { 'Cache-Control': 'no-cache' };
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    if (cors) {
      // Any page may fetch the files (the program, the data: zuv.js loads them with fetch) and
      // embed them, also one that is cross-origin isolated itself (it asks for CORP).
      headers['Access-Control-Allow-Origin'] = '*';
      headers['Cross-Origin-Resource-Policy'] = 'cross-origin';
      headers['Timing-Allow-Origin'] = '*';
    }
    try {
      if (cors && request.method === 'OPTIONS') {
        response.writeHead(204, Object.assign(headers, {
          'Access-Control-Allow-Methods': 'GET, HEAD, OPTIONS',
          'Access-Control-Allow-Headers': request.headers['access-control-request-headers'] || '',
          'Access-Control-Max-Age': '600',
        }));
        response.end();
        return;
      }
      const url = new URL(request.url, 'http://localhost');
      const name = decodeURIComponent(url.pathname);
      const mount = sorted.find(([prefix]) => name.startsWith(prefix));
      if (!mount || (request.method !== 'GET' && request.method !== 'HEAD') || name.includes('\0')) {
        throw new Error();
      }
      if (!roots.has(mount[1])) roots.set(mount[1], await fs.realpath(path.resolve(mount[1])));
      const root = roots.get(mount[1]);
      let file = path.resolve(root, '.' + path.posix.normalize('/' + name.slice(mount[0].length)));
      if (file !== root && !file.startsWith(root + path.sep)) throw new Error();
      if ((await fs.stat(file)).isDirectory()) file = path.join(file, 'index.html');
      const { handle, stat, real } = await openInside(root, file);
      let body;
      try {
        body = await handle.readFile();
      } finally {
        await handle.close();
      }
      const extension = path.extname(file).toLowerCase();
      headers['Content-Type'] = kTypes[extension] || 'application/octet-stream';
      if (kCompressed.has(extension)) {
        headers.Vary = 'Accept-Encoding';
        const encoding = chooseEncoding(request.headers['accept-encoding']);
        if (encoding) {
          body = await compressed(`${real}:${stat.mtimeMs}:${stat.size}:${encoding}`, body, encoding);
          headers['Content-Encoding'] = encoding;
        }
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      const notFound = { 'Content-Type': 'text/plain' };
      if (cors) notFound['Access-Control-Allow-Origin'] = '*';
      response.writeHead(404, notFound);
      response.end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  const mounts = [];
  let port = 8086;
  let isolated = false;
  let cors = false;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--isolated') isolated = true;
    else if (args[i] === '--cors') cors = true;
    else if (args[i] === '--mount') {
      const [prefix, folder] = String(args[++i]).split('=');
      mounts.push([prefix, folder]);
    } else mounts.push(['/', args[i]]);
  }
  if (mounts.length === 0 || mounts.some(([p, f]) => !p || !f) || !Number.isInteger(port) ||
      port < 0 || port > 65535) {
    console.error('usage: node serve.mjs FOLDER [--port N] [--mount /prefix/=FOLDER] [--isolated] [--cors]');
    process.exit(64);
  }
  const server = await serve(mounts, { port, isolated, cors });
  console.log(`serving ${mounts.map(([p, f]) => `${f} at ${p}`).join(', ')} on http://127.0.0.1:${server.address().port}/`);
}
