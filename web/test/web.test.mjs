// The web build's tests: the headless program under node, and the page in headless Chromium
// (driven by playwright-core): headless runs give the golden run's screens, sound and events and
// the native program's every screen; the live page starts, plays, takes real keys and ends at
// DOS's prompt; bad data on the server stops the run as the PC did.
//   node --test web/test/   (after scripts/web.sh --no-serve; WEB_BUILD_DIR: its build-web/)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

import { launch } from './browser.mjs';
import { decodeIndexedPng, frameHash, heldRecordingWav, hex, fnv1a } from './golden.mjs';
import { serve } from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const build = process.env.WEB_BUILD_DIR || path.join(root, 'build-web');
const site = path.join(build, 'site');
const nativeProgram = path.join(build, 'native', 'zuv-intro');
const nativeData = path.join(build, 'native', 'data');
// What the tests leave for people to look at: the page's screenshot for README.
const output = path.join(build, 'test-output');

// The golden run (tests/golden/): seed 1996, the automatic keys; frame hashes, audio hash, trace.
const golden = path.join(root, 'tests', 'golden');
const goldenLines = fs.readFileSync(path.join(golden, 'intro.hashes'), 'utf8').trim().split('\n');
const goldenFrames = goldenLines.filter((l) => !l.startsWith('audio ')).map((l) => l.split(' '));
const goldenAudio = goldenLines.find((l) => l.startsWith('audio ')).split(' ')[1];
const goldenTrace = fs.readFileSync(path.join(golden, 'intro.trace'), 'utf8').trim().split('\n');
const inflate = (bytes) => zlib.inflateSync(bytes);
const lastRetrace = (trace) => JSON.parse(trace[trace.length - 1]).retrace;

test('the headless program under node gives the golden run', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-web-'));
  try {
    const shots = goldenFrames.flatMap(([n]) => ['--screenshot', `${n}:${work}/${n}.png`]);
    execFileSync('node', ['--no-experimental-fetch', path.join(build, 'wasm-js', 'zuv-intro.js'),
      '--headless', '--data', nativeData, '--seed', '1996', '--keys', 'auto', ...shots,
      '--sound', `${work}/audio.wav`, '--trace', `${work}/trace.jsonl`], { stdio: 'ignore' });
    const trace = fs.readFileSync(path.join(work, 'trace.jsonl'), 'utf8').trim().split('\n');
    assert.deepEqual(trace, goldenTrace);
    for (const [n, hash] of goldenFrames) {
      assert.equal(await frameHash(fs.readFileSync(path.join(work, `${n}.png`)), inflate), hash,
                   `retrace ${n}`);
    }
    const wav = heldRecordingWav(fs.readFileSync(path.join(work, 'audio.wav')), lastRetrace(trace));
    assert.equal(hex(fnv1a(wav)), goldenAudio);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// A site whose data folder is broken as `change` says: a copy of the site, a file removed
// (bytes null) or replaced.
function brokenSite(name, change) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-site-'));
  fs.cpSync(site, folder, { recursive: true });
  for (const [file, bytes] of Object.entries(change)) {
    if (bytes === null) fs.rmSync(path.join(folder, file));
    else fs.writeFileSync(path.join(folder, file), bytes);
  }
  return [`/${name}/`, folder];
}

describe('in headless Chromium', () => {
  const flightPath = fs.readFileSync(path.join(site, 'qom1.zuv'));
  // The cases of tests/bad_data_test.cpp that a server can present: the run stops as the PC
  // did, with the native status and text, on the native screen (the message at DOS's prompt in
  // text mode; a stop in a scene leaves mode 13h as it is).
  const badData = [
    { what: 'the music driver missing', site: brokenSite('nodriver', { 'qom3.zuv': null }),
      status: 2, console: /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/, width: 720 },
    { what: "scene one's picture missing", site: brokenSite('nopicture', { 'qom7.zuv': null }),
      status: 0, console: /^Couldn't find PictureFile$/, width: 720 },
    { what: 'the flight path cut short', query: '?seed=1&keys=150:Enter',
      site: brokenSite('shortpath', { 'qom1.zuv': flightPath.subarray(0, 12) }),
      status: 100, console: /^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/, width: 320 },
  ];
  const noProgram = brokenSite('noprogram', { 'zuv-page.wasm': null, 'zuv-page.js': null });
  let server, browser, url;
  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    server = await serve([['/', site], ['/test/', here], noProgram, ...badData.map((c) => c.site)]);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    server?.close();
    for (const folder of [noProgram[1], ...badData.map((c) => c.site[1])]) {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  // A page of the site (or of `prefix`), with what it says on the console as errors.
  async function openPage(query = '', prefix = '/') {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.goto(url + prefix.slice(1) + query);
    await page.evaluate(() => zuv.ready);
    return { page, errors };
  }

  // Runs headless in the page: {status, console, shots: {n: frame hash}, wav: FNV-1a of the held
  // recording's WAV, trace}.
  function runHeadless(page, options) {
    return page.evaluate(async (o) => {
      const { frameHash, heldRecordingWav, fnv1a, hex } = await import('/test/golden.mjs');
      const inflate = async (bytes) => new Uint8Array(await new Response(
        new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
      const run = await zuv.run(Object.assign({ headless: true }, o));
      const shots = {};
      for (const [n, png] of Object.entries(run.shots)) shots[n] = await frameHash(png, inflate);
      const last = JSON.parse(run.trace[run.trace.length - 1]).retrace;
      return { status: run.status, console: run.console, shots, trace: run.trace,
               wav: run.wav && hex(fnv1a(heldRecordingWav(run.wav, last))) };
    }, options);
  }

  // The screen a run ends on, in both phases of the text cursor's blink, from headless runs: the
  // first tells where the run ends, the second takes the screens after it.
  async function endScreens(page, options) {
    const first = await runHeadless(page, options);
    const end = lastRetrace(first.trace) + 1;
    const second = await runHeadless(page, Object.assign({ shots: [end, end + 8] }, options));
    return Object.values(second.shots);
  }

  // The page's screen as the Screenshot button saves it, hashed as the golden frames are.
  async function shownScreen(page) {
    const shot = await page.evaluate(() => {
      const s = zuv.screenshot();
      return s && { retrace: s.retrace, raw: [...s.raw] };
    });
    const image = await decodeIndexedPng(Uint8Array.from(shot.raw), inflate);
    return { width: image.width, hash: hex(fnv1a(image.palette, fnv1a(image.pixels))) };
  }

  test('a headless run in the page gives the golden run, and every screen of the native program', async () => {
    const { page, errors } = await openPage();
    const run = await runHeadless(page, { seed: 1996, keys: 'auto', audio: true,
                                          shots: goldenFrames.map(([n]) => Number(n)) });
    assert.equal(run.status, 0);
    assert.match(run.console, /Bye For Now\r\n$/);
    assert.deepEqual(run.trace, goldenTrace);
    assert.deepEqual(Object.entries(run.shots).map(([n, h]) => [n, h]), goldenFrames);
    assert.equal(run.wav, goldenAudio);

    // Every retrace of a recording, and its sound, byte for byte as the native program makes
    // them (the same PNG writer's output from the same zlib).
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-native-'));
    try {
      execFileSync(nativeProgram, ['--headless', '--data', nativeData, '--seed', '5', '--keys',
                                   '900:x,2000:Esc', '--record', `${work}/`], { stdio: 'ignore' });
      const native = fs.readdirSync(work).sort().map((name) => [name,
        crypto.createHash('sha256').update(fs.readFileSync(path.join(work, name))).digest('hex')]);
      const web = await page.evaluate(async () => {
        const run = await zuv.run({ headless: true, seed: 5, keys: '900:x,2000:Esc',
                                    args: ['--record', '/out/rec/'] });
        const out = [];
        for (const name of run.files('rec')) {
          const digest = await crypto.subtle.digest('SHA-256', run.file(`rec/${name}`));
          out.push([name, [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('')]);
        }
        return out;
      });
      assert.ok(native.length > 2000, `${native.length} files`);
      assert.deepEqual(web, native);
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the live page: a key starts it, Esc ends scene one and skips scene two, the goodbye under the prompt', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.waitForFunction(() => zuv.state.phase === 'ready' && zuv.state.width === 720);
    assert.equal(await page.textContent('#start'), 'Click or press a key to start');
    await page.keyboard.press('Space');  // starts the intro; not a key of the intro's
    await page.waitForFunction(() => zuv.state.width === 320 && zuv.state.retrace > 1470, null,
                               { timeout: 30000 });
    await page.screenshot({ path: path.join(output, 'page.png') });
    // Scene one's tune is heard: the speaker plays the machine's sound at 48 kHz.
    const heard = await page.evaluate(async () => ({
      stats: await zuv.speaker.stats(), rate: zuv.speaker.context.sampleRate,
      state: zuv.speaker.context.state,
    }));
    assert.equal(heard.rate, 48000);
    assert.equal(heard.state, 'running');
    assert.ok(heard.stats.played > 48000 && heard.stats.peak > 0.05, JSON.stringify(heard.stats));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    const state = await page.evaluate(() => zuv.state);
    assert.equal(state.status, 0);
    assert.match(state.console, /^The first piece of coding from ZUV has now reached its end\.\r\n.*Bye For Now\r\n$/s);
    assert.equal(await page.textContent('#status'), 'Exit status 0');
    assert.equal(await page.isVisible('#again'), true);
    // The goodbye under DOS's prompt, as the native program ends (any normal end looks so).
    const shown = await shownScreen(page);
    assert.equal(shown.width, 720);
    assert.ok((await endScreens(page, { seed: 1996, keys: 'auto' })).includes(shown.hash));
    // Run again: the intro starts at once, the goodbye gone.
    await page.click('#again');
    await page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.width === 320,
                               null, { timeout: 30000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('?headless=1 runs on the virtual clock at once and shows the last screen', async () => {
    const { page, errors } = await openPage('?seed=1996&keys=auto&headless=1');
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => zuv.state.status), 0);
    assert.equal(await page.textContent('#status'), 'Exit status 0');
    // The golden run's held goodbye, its cursor off (retrace 6440): as the blink shows it.
    const held = goldenFrames.find(([n]) => n === '6440')[1];
    let shown = null;
    for (let i = 0; i < 20 && shown?.hash !== held; ++i) {
      shown = await shownScreen(page);
      if (shown.hash !== held) await page.waitForTimeout(60);
    }
    assert.equal(shown.hash, held);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('zuv.run live: on the page, its key script and screenshot, resolved at the end', async () => {
    const { page, errors } = await openPage();
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    const run = await page.evaluate(async () => {
      const r = await zuv.run({ seed: 3, keys: '100:Esc', shots: [50], headless: false });
      return { status: r.status, console: r.console, shots: Object.keys(r.shots), last: r.trace[r.trace.length - 1],
               phase: zuv.state.phase };
    });
    assert.equal(run.status, 0);
    assert.match(run.console, /Bye For Now\r\n$/);
    assert.deepEqual(run.shots, ['50']);
    assert.match(run.last, /"event":"halt","status":0/);
    assert.equal(run.phase, 'ended');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a bad option in the query is said on the page, with the status', async () => {
    const { page } = await openPage('?keys=3500:Nokey');
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => zuv.state.status), 64);
    assert.match(await page.textContent('#start'), /bad key script item '3500:Nokey'/);
    assert.equal(await page.textContent('#status'), 'Exit status 64');
    await page.close();
  });

  test('Ctrl+Break ends the scene, then the run with status 255', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.width === 320 && zuv.state.retrace > 100, null,
                               { timeout: 30000 });
    await page.keyboard.press('Control+Pause');
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    const state = await page.evaluate(() => zuv.state);
    assert.deepEqual([state.status, state.console], [255, '^C\r\n']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('screenshot, mute and full screen', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.width === 320 && zuv.state.retrace > 150, null,
                               { timeout: 30000 });
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await page.click('#screenshot');
    for (let i = 0; i < 50 && downloads.length < 2; ++i) await page.waitForTimeout(100);
    const names = downloads.map((d) => d.suggestedFilename());
    assert.equal(names.length, 2);
    assert.match(names[0], /^zuv-\d{6}\.png$/);
    assert.equal(names[1], names[0].replace('.png', '-4x3.png'));
    const raw = await decodeIndexedPng(fs.readFileSync(await downloads[0].path()), inflate);
    assert.deepEqual([raw.width, raw.height, raw.palette.length], [320, 200, 768]);
    const wide = fs.readFileSync(await downloads[1].path());
    assert.deepEqual([wide.readUInt32BE(16), wide.readUInt32BE(20), wide[25]], [1600, 1200, 2]);
    // Ctrl+F5 as in the window: the same two, and the page stays (no reload).
    await page.keyboard.press('Control+F5');
    for (let i = 0; i < 50 && downloads.length < 4; ++i) await page.waitForTimeout(100);
    assert.equal(downloads.length, 4);
    assert.equal(await page.evaluate(() => zuv.state.phase), 'running');

    await page.click('#mute');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => zuv.speaker.muted), true);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the screen is 4:3 in whole device pixels, letterboxed as the window changes', async () => {
    const { page } = await openPage();
    for (const [width, height] of [[800, 600], [1280, 600], [500, 900]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(150);
      const box = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const stage = document.getElementById('stage');
        const r = canvas.getBoundingClientRect();
        return { w: r.width, h: r.height, cw: canvas.width, ch: canvas.height,
                 sw: stage.clientWidth, sh: stage.clientHeight, ratio: devicePixelRatio };
      });
      const where = `${width}x${height}: ${JSON.stringify(box)}`;
      assert.ok(Math.abs(box.cw / box.ch - 4 / 3) < 0.01, where);
      assert.ok(box.w <= box.sw + 0.5 && box.h <= box.sh + 0.5, where);
      assert.ok(box.w >= box.sw - 1 || box.h >= box.sh - 1, `fills one side: ${where}`);
      assert.equal(box.cw, Math.round(box.w * box.ratio), where);  // nothing left to scale
    }
    await page.close();
  });

  test('a server without the program: the page says so', async () => {
    const page = await browser.context.newPage();
    await page.goto(url + noProgram[0].slice(1));
    await page.waitForFunction(() => zuv.state.phase === 'failed', null, { timeout: 30000 });
    assert.match(await page.textContent('#start'), /cannot load .*zuv-page/);
    await page.close();
  });

  for (const c of badData) {
    test(`${c.what} on the server: the native stop, its status on the page`, async () => {
      const { page } = await openPage(c.query || '?seed=1', c.site[0]);
      await page.waitForFunction(() => zuv.state.phase === 'ready');
      await page.click('#start');
      await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
      const state = await page.evaluate(() => zuv.state);
      assert.equal(state.status, c.status);
      assert.match(state.console, c.console);
      assert.equal(await page.textContent('#status'), `Exit status ${c.status}`);
      // The same screen as the headless run on the same data ends on.
      const shown = await shownScreen(page);
      assert.equal(shown.width, c.width);
      assert.ok((await endScreens(page, { seed: 1, keys: '150:Enter' })).includes(shown.hash));
      await page.close();
    });
  }

  test('zuv.run: data files put in or taken out, unsafe names refused, the options as the program takes them', async () => {
    const { page } = await openPage();
    const results = await page.evaluate(async () => {
      const outcome = (options) => zuv.run(Object.assign({ headless: true, seed: 1 }, options))
        .then((r) => ({ status: r.status, console: r.console, stderr: r.stderr }),
              (error) => ({ error: error.message }));
      const picture = new Uint8Array(await (await fetch('qom7.zuv')).arrayBuffer());
      return {
        removed: await outcome({ data: { 'QOM7.ZUV': null } }),
        replaced: await outcome({ data: { 'qom7.zuv': picture.slice(0, 1000) }, keys: '60:Esc' }),
        climbing: await outcome({ data: { '../qom7.zuv': picture } }),
        nested: await outcome({ data: { 'sub/qom7.zuv': picture } }),
        notBytes: await outcome({ data: { 'qom7.zuv': 'bytes' } }),
        video: await outcome({ args: ['--record', '/out/intro.mp4'] }),
        badSeed: await outcome({ seed: 'x' }),
        limited: await outcome({ args: ['--max-retraces', '50'] }),
      };
    });
    assert.deepEqual(results.removed, { status: 0, console: "Couldn't find PictureFile", stderr: '' });
    assert.equal(results.replaced.status, 0);  // a short picture is no error
    assert.match(results.climbing.error, /plain file names/);
    assert.match(results.nested.error, /plain file names/);
    assert.match(results.notBytes.error, /bytes/);
    assert.equal(results.video.status, 1);
    assert.match(results.video.stderr, /this build records no video/);
    assert.equal(results.badSeed.status, 64);
    assert.deepEqual([results.limited.status, results.limited.console], [124, '']);
    await page.close();
  });
});
