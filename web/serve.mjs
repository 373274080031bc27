// A static web server for the site (scripts/web.sh) and the tests: files under one folder, or
// several mounted at URL prefixes, on 127.0.0.1 only.
//   node serve.mjs FOLDER [--port N] [--mount /prefix/=FOLDER]... [--isolated]
// --isolated sends the headers that make a page cross-origin isolated (SharedArrayBuffer).
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.json': 'application/json', '.css': 'text/css; charset=utf-8',
};

// mounts: [[prefix, folder]], longest prefix first. Resolves to the listening server.
export function serve(mounts, { port = 0, isolated = false } = {}) {
  const sorted = [...mounts].sort((a, b) => b[0].length - a[0].length);
  const server = http.createServer(async (request, response) => {
    const headers = { 'Cache-Control': 'no-cache' };
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    try {
      const url = new URL(request.url, 'http://localhost');
      const name = decodeURIComponent(url.pathname);
      const mount = sorted.find(([prefix]) => name.startsWith(prefix));
      if (!mount || (request.method !== 'GET' && request.method !== 'HEAD')) throw new Error();
      const root = path.resolve(mount[1]);
      let file = path.resolve(root, '.' + path.posix.normalize('/' + name.slice(mount[0].length)));
      if (file !== root && !file.startsWith(root + path.sep)) throw new Error();
      if ((await fs.stat(file)).isDirectory()) file = path.join(file, 'index.html');
      const body = await fs.readFile(file);
      headers['Content-Type'] = kTypes[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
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
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--isolated') isolated = true;
    else if (args[i] === '--mount') {
      const [prefix, folder] = args[++i].split('=');
      mounts.push([prefix, folder]);
    } else mounts.push(['/', args[i]]);
  }
  if (mounts.length === 0 || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node serve.mjs FOLDER [--port N] [--mount /prefix/=FOLDER] [--isolated]');
    process.exit(64);
  }
  const server = await serve(mounts, { port, isolated });
  console.log(`serving ${mounts.map(([p, f]) => `${f} at ${p}`).join(', ')} on http://127.0.0.1:${server.address().port}/`);
}
