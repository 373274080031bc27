// The static server (web/serve.mjs): what it serves and what it refuses (links out of the site,
// anything that is not a regular file, without ever stalling), the cross-origin headers, and the
// compression it negotiates.
//   node --test web/test/serve.test.mjs   (needs no build)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { chooseEncoding, kMaxRequestHeadBytes, serve } from '../serve.mjs';

// A request's raw answer: {status, headers, body (as sent, not decoded)}.
function request(url, { method = 'GET', headers = {}, timeout = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
    req.setTimeout(timeout, () => req.destroy(new Error(`no answer to ${method} ${url} in ${timeout} ms`)));
    req.on('error', reject);
    req.end();
  });
}

describe('serve.mjs', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-serve-'));
  const site = path.join(work, 'site');
  const outside = path.join(work, 'outside');
  const program = Buffer.from('\0asm' + 'program bytes, repeated '.repeat(400));
  let plain, cors;
  before(async () => {
    fs.mkdirSync(path.join(site, 'sub'), { recursive: true });
    fs.mkdirSync(path.join(site, 'empty'));
    fs.mkdirSync(outside);
    fs.writeFileSync(path.join(site, 'index.html'), '<!DOCTYPE html><title>site</title>');
    fs.writeFileSync(path.join(site, 'zuv-page.wasm'), program);
    fs.writeFileSync(path.join(site, 'qom1.zuv'), Buffer.alloc(3000, 7));
    fs.writeFileSync(path.join(site, 'shot.png'), Buffer.alloc(3000, 1));
    fs.writeFileSync(path.join(site, 'sub', 'index.html'), 'sub');
    fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret');
    fs.mkdirSync(path.join(outside, 'folder'));
    fs.writeFileSync(path.join(outside, 'folder', 'index.html'), 'outside');
    fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(site, 'secret.txt'));
    fs.symlinkSync('../outside/secret.txt', path.join(site, 'relative.txt'));
    fs.symlinkSync(path.join(outside, 'folder'), path.join(site, 'folder'));
    fs.symlinkSync('/etc/passwd', path.join(site, 'passwd'));
    fs.symlinkSync('/dev/zero', path.join(site, 'zero'));
    fs.symlinkSync('qom1.zuv', path.join(site, 'alias.zuv'));
    execFileSync('mkfifo', [path.join(site, 'pipe.zuv')]);
    plain = await serve([['/', site]]);
    cors = await serve([['/', site]], { cors: true });
  });
  after(() => {
    plain?.close();
    cors?.close();
    fs.rmSync(work, { recursive: true, force: true });
  });
  const at = (server, name) => `http://127.0.0.1:${server.address().port}${name}`;

  test('only regular files whose real path is inside the site', async () => {
    const cases = [
      ['/index.html', 200], ['/', 200], ['/sub/', 200], ['/alias.zuv', 200], ['/zuv-page.wasm', 200],
      ['/secret.txt', 404], ['/relative.txt', 404], ['/folder/', 404], ['/folder/index.html', 404],
      ['/passwd', 404], ['/zero', 404], ['/pipe.zuv', 404], ['/empty/', 404], ['/missing', 404],
      ['/../outside/secret.txt', 404], ['/%2e%2e/outside/secret.txt', 404], ['/sub/..%2f..%2foutside/secret.txt', 404],
      ['/index.html%00.png', 404],
    ];
    for (const [name, status] of cases) {
      const answer = await request(at(plain, name));
      assert.equal(answer.status, status, name);
      if (status === 404) assert.equal(answer.body.toString(), 'not found\n', name);
    }
    assert.deepEqual((await request(at(plain, '/alias.zuv'))).body, fs.readFileSync(path.join(site, 'qom1.zuv')));
  });

  test('links as long as a long run\'s: 3000 keys, and the longest address a browser sends; nothing longer', async () => {
    // 3000 keys over an hour's retraces, as Copy link writes them.
    const keys = Array.from({ length: 3000 }, (_, k) =>
      `${1000 + k * 83}:${['a', 'Enter', 'Shift+F1', 'Space', 'x'][k % 5]}`).join(',').replaceAll('+', '%2B');
    const link = `/index.html?seed=4294967295&keys=${keys}&latency=8192&t=250000`;
    assert.ok(link.length > 30000 && link.length < 40000, `${link.length}`);
    const longest = `/index.html?t=${'7'.repeat(2 * 1024 * 1024 - 100)}`;
    const longer = `/index.html?t=${'7'.repeat(kMaxRequestHeadBytes)}`;
    for (const [name, status] of [[link, 200], [longest, 200], [longer, 431]]) {
      assert.equal((await request(at(plain, name))).status, status, `${name.length} bytes`);
    }
  });

  test('a named pipe is never opened for reading: many requests for it do not stall the server', async () => {
    const answers = await Promise.all(Array.from({ length: 8 }, () => request(at(plain, '/pipe.zuv'), { timeout: 3000 })));
    assert.deepEqual(answers.map((a) => a.status), Array(8).fill(404));
    assert.equal((await request(at(plain, '/index.html'), { timeout: 3000 })).status, 200);
  });

  test('--cors: any origin may fetch and embed the files; without it, no such header', async () => {
    const origin = { Origin: 'http://127.0.0.1:1' };
    const shared = await request(at(cors, '/zuv-page.wasm'), { headers: origin });
    assert.equal(shared.headers['access-control-allow-origin'], '*');
    assert.equal(shared.headers['cross-origin-resource-policy'], 'cross-origin');
    const preflight = await request(at(cors, '/qom1.zuv'), { method: 'OPTIONS', headers: Object.assign({
      'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'range' }, origin) });
    assert.equal(preflight.status, 204);
    assert.match(preflight.headers['access-control-allow-methods'], /GET/);
    assert.equal(preflight.headers['access-control-allow-headers'], 'range');
    assert.equal((await request(at(cors, '/missing'), { headers: origin })).headers['access-control-allow-origin'], '*');
    const own = await request(at(plain, '/zuv-page.wasm'), { headers: origin });
    assert.equal(own.headers['access-control-allow-origin'], undefined);
    assert.equal(own.headers['cross-origin-resource-policy'], undefined);
    assert.equal((await request(at(plain, '/qom1.zuv'), { method: 'OPTIONS', headers: origin })).status, 404);
  });

  test('scripts, the program and the data go compressed as the client asks, and say they vary by it', async () => {
    const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, undefined: (b) => b };
    const cases = [
      ['/zuv-page.wasm', 'gzip, deflate, br', 'br'], ['/zuv-page.wasm', 'gzip', 'gzip'],
      ['/qom1.zuv', 'br;q=0.5, gzip', 'gzip'], ['/qom1.zuv', 'br', 'br'], ['/index.html', '*', 'br'],
      ['/zuv-page.wasm', '', undefined], ['/zuv-page.wasm', 'br;q=0, gzip;q=0', undefined],
      ['/zuv-page.wasm', 'identity', undefined], ['/zuv-page.wasm', 'deflate', undefined],
    ];
    for (const [name, accept, encoding] of cases) {
      const answer = await request(at(plain, name), { headers: { 'Accept-Encoding': accept } });
      const where = `${name} with Accept-Encoding: ${accept}`;
      assert.equal(answer.headers['content-encoding'], encoding, where);
      assert.equal(answer.headers.vary, 'Accept-Encoding', where);
      assert.equal(Number(answer.headers['content-length']), answer.body.length, where);
      const file = fs.readFileSync(path.join(site, name));
      assert.deepEqual(decode[encoding](answer.body), file, where);
      if (encoding && file.length > 1000) assert.ok(answer.body.length < file.length / 4, where);
    }
    const head = await request(at(plain, '/zuv-page.wasm'), { method: 'HEAD', headers: { 'Accept-Encoding': 'br' } });
    assert.deepEqual([head.headers['content-encoding'], head.body.length], ['br', 0]);
    // PNGs are compressed already: as they are, and no Vary.
    const png = await request(at(plain, '/shot.png'), { headers: { 'Accept-Encoding': 'br, gzip' } });
    assert.deepEqual([png.headers['content-encoding'], png.headers.vary, png.body.length], [undefined, undefined, 3000]);
  });

  test('Accept-Encoding: q-values, wildcards, brotli first among equals', () => {
    const cases = [
      [undefined, null], ['', null], ['gzip', 'gzip'], ['br', 'br'], ['gzip, br', 'br'],
      ['GZIP;Q=0.9, br;q=0.8', 'gzip'], ['*', 'br'], ['*;q=0, gzip', 'gzip'], ['br;q=0, *', 'gzip'],
      ['br;q=0, gzip;q=0', null], ['compress, deflate', null], ['br;q=abc', null],
    ];
    for (const [header, want] of cases) assert.equal(chooseEncoding(header), want, String(header));
  });
});
