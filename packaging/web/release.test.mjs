// The released page's checks (scripts/release.sh --check): the web tarball's site served by a plain
// python3 -m http.server gives the golden run through zuv.run; the single HTML file opened from
// file:// starts on a click, shows scene one and saves a clip, saying nothing on the console;
// Lighthouse on the served page. RELEASE_SITE, RELEASE_HTML, RELEASE_GOLDEN, RELEASE_OUTPUT name
// what it checks.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { chromiumPath, failsTest, launch } from '../../web/test/browser.mjs';
import { decodeIndexedPng } from '../../web/test/golden.mjs';
import { freePort } from '../../web/test/engines/webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.RELEASE_SITE;
const html = process.env.RELEASE_HTML;
const output = process.env.RELEASE_OUTPUT;
const goldenLines = fs.readFileSync(process.env.RELEASE_GOLDEN, 'utf8').trim().split('\n');
const goldenFrames = goldenLines.filter((l) => !l.startsWith('audio ')).map((l) => l.split(' '));
const goldenAudio = goldenLines.find((l) => l.startsWith('audio ')).split(' ')[1];
const goldenModule = fs.readFileSync(path.join(here, '..', '..', 'web', 'test', 'golden.mjs'));

// Resolves when something listens on the port.
async function listening(port) {
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (up) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`nothing listens on port ${port}`);
}

// A page and what it says on the console as errors.
async function open(browser, url) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (failsTest(message)) errors.push(message.text()); });
  await page.goto(url);
  return { page, errors };
}

describe('the released page', () => {
  let server = null;
  let url = '';
  let compressingServer = null;
  let compressedUrl = '';
  let browser = null;

  before(async () => {
    const port = await freePort();
    server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(port)],
                   { cwd: site, stdio: 'ignore' });
    await listening(port);
    url = `http://127.0.0.1:${port}/`;
    // Lighthouse sees the site as HOSTING.md asks a host to serve it: compressed (our own server).
    const compressedPort = await freePort();
    compressingServer = spawn(process.execPath,
                              [path.join(here, '..', '..', 'web', 'serve.mjs'), site,
                               '--port', String(compressedPort)], { stdio: 'ignore' });
    await listening(compressedPort);
    compressedUrl = `http://127.0.0.1:${compressedPort}/`;
    browser = await launch();
    // The hashing of the golden test, for the page (not part of the site).
    await browser.context.route('**/release-check/golden.mjs', (route) =>
      route.fulfill({ body: goldenModule, contentType: 'text/javascript' }));
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) server.kill();
    if (compressingServer) compressingServer.kill();
  });

  test('the site served by python3 -m http.server gives the golden run', async () => {
    const { page, errors } = await open(browser, url);
    await page.evaluate(() => zuv.ready);
    const run = await page.evaluate(async (shots) => {
      const { frameHash, heldRecordingWav, fnv1a, hex } = await import('/release-check/golden.mjs');
      const inflate = async (bytes) => new Uint8Array(await new Response(
        new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
      const r = await zuv.run({ headless: true, seed: 1996, keys: 'auto', audio: true, shots });
      const hashes = {};
      for (const [n, png] of Object.entries(r.shots)) hashes[n] = await frameHash(png, inflate);
      const last = JSON.parse(r.trace[r.trace.length - 1]).retrace;
      return { status: r.status, shots: hashes, wav: hex(fnv1a(heldRecordingWav(r.wav, last))) };
    }, goldenFrames.map(([n]) => Number(n)));
    assert.equal(run.status, 0);
    assert.deepEqual(Object.entries(run.shots), goldenFrames);
    assert.equal(run.wav, goldenAudio);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the single file from file:// starts on a click, shows scene one and saves a clip', async () => {
    const { page, errors } = await open(browser, pathToFileURL(html).href);
    await page.evaluate(() => zuv.ready);
    await page.click('#start');
    // Scene one is the first screen in mode 13h (320x200), after the DOS prompt in text mode.
    let shown = null;
    for (let i = 0; i < 200 && !shown; ++i) {
      await page.waitForTimeout(100);
      const shot = await page.evaluate(() => {
        const s = zuv.screenshot();
        return s && { retrace: s.retrace, raw: [...s.raw] };
      });
      if (!shot) continue;
      const image = await decodeIndexedPng(Uint8Array.from(shot.raw), (b) => zlib.inflateSync(b));
      const lit = image.pixels.filter((p) => p !== 0).length;
      if (image.width === 320 && lit > 3000) shown = { retrace: shot.retrace, lit };
    }
    assert.ok(shown, 'scene one never showed');
    // Two seconds into the scene: stars, bars and logo.
    await page.waitForTimeout(2000);
    const picture = path.join(output, 'single-file-scene-one.png');
    await page.screenshot({ path: picture });
    console.log(`single file: scene one at retrace ${shown.retrace}; the page: ${picture}`);
    // A clip is made offline too: the muxer is inside the file.
    const clip = await page.evaluate(async () => {
      const bytes = await zuv.clip({ seed: 1996, keys: 'auto', from: 100, to: 140 });
      return { pictures: bytes.pictures, size: bytes.length, type: bytes.type };
    });
    assert.equal(clip.pictures, 41);
    assert.ok(clip.size > 1000, JSON.stringify(clip));
    assert.deepEqual(errors, []);
    await page.close();
  });

  // Lighthouse's figures move with the machine's load (its simulated slow CPU is the task times
  // seen, multiplied): the median of three runs, as its own documentation advises. Its default
  // (a phone on a slow 4G network) and its desktop preset: time to interactive is checked on the
  // desktop, where it measures the page; on the phone's simulated network it is the time the
  // program (535 KB with brotli) takes to arrive, and only said.
  async function lighthouse(preset) {
    const program = path.join(here, 'node_modules', '.bin', 'lighthouse');
    const runs = [];
    for (let i = 1; i <= 3; ++i) {
      const report = path.join(output, `lighthouse-${preset}-${i}.json`);
      await promisify(execFile)(program, [compressedUrl, '--output=json', `--output-path=${report}`,
        '--quiet', '--chrome-flags=--headless=new --no-sandbox --disable-gpu',
        ...(preset === 'desktop' ? ['--preset=desktop'] : [])],
        { env: { ...process.env, CHROME_PATH: chromiumPath() }, maxBuffer: 1 << 26 });
      const result = JSON.parse(fs.readFileSync(report, 'utf8'));
      const scores = Object.fromEntries(Object.entries(result.categories).map(([k, c]) => [k, c.score]));
      const tti = result.audits.interactive.numericValue;
      const tbt = result.audits['total-blocking-time'].numericValue;
      console.log(`Lighthouse ${result.lighthouseVersion} ${preset}, run ${i}: ` +
                  `${JSON.stringify(scores)}; time to interactive ${(tti / 1000).toFixed(1)} s, ` +
                  `total blocking time ${Math.round(tbt)} ms`);
      runs.push({ scores, tti });
    }
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const scores = Object.fromEntries(Object.keys(runs[0].scores).map((c) =>
      [c, median(runs.map((r) => r.scores[c]))]));
    const tti = median(runs.map((r) => r.tti));
    console.log(`Lighthouse ${preset} medians: ${JSON.stringify(scores)}; time to interactive ` +
                `${(tti / 1000).toFixed(1)} s`);
    return { scores, tti };
  }

  for (const preset of ['mobile', 'desktop']) {
    test(`Lighthouse on the served page (${preset})`, async () => {
      const { scores, tti } = await lighthouse(preset);
      for (const [category, score] of Object.entries(scores)) {
        assert.ok(score >= 0.95, `${category}: median ${score} (at least 0.95)`);
      }
      if (preset === 'desktop') assert.ok(tti < 1000, `time to interactive ${tti} ms (under 1 s)`);
    });
  }
});
