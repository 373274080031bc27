// The web build's tests: the headless program under node, and the page in headless Chromium
// (driven by playwright-core): headless runs give the golden run's screens, sound and events and
// the native program's every screen; the live page starts, plays, takes real keys and ends at
// DOS's prompt; bad data on the server stops the run as the PC did.
//   node --test web/test/   (after scripts/web.sh --no-serve; WEB_BUILD_DIR: its build-web/)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { axeViolations, launch, openPage as openPageAt } from './browser.mjs';
import { decodeIndexedPng, frameHash, headlessRunInPage, heldRecordingWav, hex, fnv1a } from './golden.mjs';
import { nativeRecording } from './native.mjs';
import { serve } from '../serve.mjs';
import { here, root, build, site, nativeProgram, nativeData } from './site.mjs';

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

// A server of the site that misbehaves as `rules` say, per first folder of the path
// ({folder: {file, bytes} or {file, stall: true}}): a file cut off announces its whole length,
// sends its first bytes and ends the connection; a stalled file is never answered. /test/ is this
// folder. Resolves to {url, close()}.
async function misbehavingServer(rules) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
                  '.wasm': 'application/wasm' };
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const [, folder, file] = new URL(request.url, 'http://x').pathname.match(/^\/([^/]*)\/?(.*)$/);
    const rule = rules[folder] || {};
    if (rule.file === file && rule.stall) return;
    let body;
    try {
      body = fs.readFileSync(path.join(folder === 'test' ? here : site, path.basename(file || 'index.html')));
    } catch {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': types[path.extname(file || 'index.html')] || 'application/octet-stream',
                      'Content-Length': body.length, 'Cache-Control': 'no-cache' };
    response.writeHead(200, headers);
    if (rule.file === file && rule.bytes !== undefined) {
      response.write(body.subarray(0, rule.bytes), () => setTimeout(() => response.socket.destroy(), 50));
    } else {
      response.end(body);
    }
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      for (const socket of sockets) socket.destroy();
      server.close();
    },
  };
}

// The native program's headless run on the native data folder changed as `change` says (a file
// removed: null; replaced: bytes): {status, console}.
function nativeRun(change, args) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-data-'));
  try {
    fs.cpSync(nativeData, folder, { recursive: true });
    for (const [file, bytes] of Object.entries(change)) {
      if (bytes === null) fs.rmSync(path.join(folder, file));
      else fs.writeFileSync(path.join(folder, file), bytes);
    }
    const run = spawnSync(nativeProgram, ['--headless', '--data', folder, ...args], { encoding: 'latin1' });
    return { status: run.status, console: run.stdout };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}


// The keys the intro read in a run (its trace's key reads).
const keysRead = (trace) => trace.map((line) => JSON.parse(line)).filter((e) => e.event === 'key_read')
  .map((e) => e.character);

describe('in headless Chromium', () => {
  const flightPath = fs.readFileSync(path.join(site, 'qom1.zuv'));
  // The cases of tests/bad_data_test.cpp that a server can present: the run stops as the PC
  // did, with the native status and text, on the native screen (the message at DOS's prompt in
  // text mode; a stop in a scene leaves mode 13h as it is).
  // `change`: the data folder as the server has it; `cut`: the file it cuts off on its way after
  // so many bytes (the run reads what arrived, as the native program reads a short file).
  const badData = [
    { what: 'the music driver missing', change: { 'qom3.zuv': null },
      status: 2, console: /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/, width: 720 },
    { what: "scene one's picture missing", change: { 'qom7.zuv': null },
      status: 0, console: /^Couldn't find PictureFile$/, width: 720 },
    { what: 'the flight path cut short', change: { 'qom1.zuv': flightPath.subarray(0, 12) },
      status: 100, console: /^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/, width: 320 },
    { what: 'the flight path cut off on its way', cut: { file: 'qom1.zuv', bytes: 12 },
      change: { 'qom1.zuv': flightPath.subarray(0, 12) },
      note: `the data file qom1.zuv was cut off after 12 of ${flightPath.length} bytes`,
      status: 100, console: /^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/, width: 320 },
    { what: "scene one's picture cut off on its way", cut: { file: 'qom7.zuv', bytes: 1000 },
      change: { 'qom7.zuv': fs.readFileSync(path.join(site, 'qom7.zuv')).subarray(0, 1000) },
      note: 'the data file qom7.zuv was cut off after 1000 of', keys: '60:Esc',
      status: 0, console: /Bye For Now\r\n$/, width: 720 },
  ];
  badData.forEach((c, i) => { if (!c.cut) c.site = brokenSite(`bad${i}`, c.change); });
  const badSites = badData.filter((c) => c.site).map((c) => c.site);
  const noProgram = brokenSite('noprogram', { 'zuv-page.wasm': null, 'zuv-page.js': null });
  let server, misbehaving, browser, url;
  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    server = await serve([['/', site], ['/test/', here], noProgram, ...badSites]);
    url = `http://127.0.0.1:${server.address().port}/`;
    const rules = { stall: { file: 'qom5.zuv', stall: true } };
    badData.forEach((c, i) => { if (c.cut) rules[`cut${i}`] = c.cut; });
    misbehaving = await misbehavingServer(rules);
    badData.forEach((c, i) => {
      c.url = c.cut ? `${misbehaving.url}cut${i}/` : url + c.site[0].slice(1);
    });
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    server?.close();
    misbehaving?.close();
    for (const folder of [noProgram[1], ...badSites.map((s) => s[1])]) {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  // A page of the site (or at `at`, a whole address), with what it says on the console as errors.
  const openPage = (query = '', at = url, on = browser) => openPageAt(on.context, at + query);

  // Runs headless in the page: {status, console, shots: {n: frame hash}, wav: FNV-1a of the held
  // recording's WAV, trace}.
  function runHeadless(page, options) {
    return page.evaluate(headlessRunInPage, options);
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
      const native = nativeRecording(nativeProgram, nativeData, work,
                                     ['--seed', '5', '--keys', '900:x,2000:Esc']);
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
    // Ready when the prompt says so, not while it still says Loading...
    const label = await page.waitForFunction(
      () => zuv.state.phase === 'ready' && document.getElementById('start').textContent);
    assert.equal(await label.jsonValue(), 'Click or press a key to start');
    await page.waitForFunction(() => zuv.state.width === 720);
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
      const keys = c.keys || '150:Enter';
      const { page } = await openPage(`?seed=1&keys=${keys}`, c.url);
      await page.waitForFunction(() => zuv.state.phase === 'ready');
      if (c.note) assert.ok((await page.textContent('#start')).includes(c.note));
      await page.click('#start');
      await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
      const state = await page.evaluate(() => zuv.state);
      assert.equal(state.status, c.status);
      assert.match(state.console, c.console);
      // What the native program gives on the same data.
      assert.deepEqual({ status: state.status, console: state.console },
                       nativeRun(c.change, ['--seed', '1', '--keys', keys]));
      assert.equal(await page.textContent('#status'), `Exit status ${c.status}`);
      // The same screen as the headless run on the same data ends on.
      const shown = await shownScreen(page);
      assert.equal(shown.width, c.width);
      assert.ok((await endScreens(page, { seed: 1, keys })).includes(shown.hash));
      await page.close();
    });
  }

  test('a data file that never arrives: the page gives up after its time limit, naming the file', async () => {
    const page = await browser.context.newPage();
    await page.clock.install();
    await page.goto(`${misbehaving.url}stall/`);
    await page.waitForTimeout(500);  // the requests are out
    assert.equal(await page.evaluate(() => zuv.state.phase), 'loading');
    await page.clock.fastForward(21000);
    let state = null;
    for (let i = 0; i < 50 && state?.phase !== 'failed'; ++i) {
      await page.waitForTimeout(100);
      state = await page.evaluate(() => zuv.state);
    }
    assert.equal(state.phase, 'failed');
    assert.equal(state.error, 'the data file qom5.zuv did not arrive: nothing came for 20 s');
    assert.equal(await page.textContent('#start'), state.error);
    await page.close();
  });

  test('a headless run that never ends by itself: the page answers meanwhile, and it stops at the page\'s limit', async () => {
    const { page } = await openPage();
    const run = await page.evaluate(async () => {
      let ticks = 0;
      const timer = setInterval(() => { ticks += 1; }, 5);
      const r = await zuv.run({ headless: true, seed: 1, keys: '' });
      clearInterval(timer);
      return { status: r.status, stderr: r.stderr, ticks };
    });
    assert.equal(run.status, 124);
    assert.match(run.stderr, /stopped after 21026 retraces/);
    assert.ok(run.ticks > 10, `the page's timers ran ${run.ticks} times during the run`);
    await page.close();
  });

  // Counts the program's instances a page makes from now on, and the statuses they end with.
  const countInstances = (page) => page.evaluate(() => {
    const made = window.zuvInstances = { made: 0, ended: [] };
    const factory = window.ZuvPage;
    window.ZuvPage = (module) => {
      made.made += 1;
      const ended = module.zuvEnded;
      module.zuvEnded = (status) => { made.ended.push(status); ended(status); };
      return factory(module);
    };
  });

  test('one live run at a time: a new one ends the one before, a double click on Run again starts one', async () => {
    const { page, errors } = await openPage('?seed=7&keys=60:Esc');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await countInstances(page);
    const runs = await page.evaluate(async () => {
      const first = zuv.run({ seed: 1, keys: '' });
      const second = zuv.run({ seed: 2, keys: '', args: ['--max-retraces', '200'] });
      const order = [];
      const statuses = await Promise.all([first.then((r) => { order.push('first'); return r.status; }),
                                          second.then((r) => { order.push('second'); return r.status; })]);
      return { statuses, order, instances: window.zuvInstances };
    });
    assert.deepEqual(runs.statuses, [255, 124]);
    assert.deepEqual(runs.order, ['first', 'second']);
    assert.deepEqual(runs.instances, { made: 2, ended: [255, 124] });
    await page.waitForFunction(() => zuv.state.phase === 'ended');
    // Two clicks on Run again before the first has made its run: the first click's run ends at
    // once, the second's runs to its own end.
    await countInstances(page);
    await page.evaluate(() => {
      const again = document.getElementById('again');
      again.click();
      again.click();
    });
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => zuv.state.status), 0);
    assert.deepEqual(await page.evaluate(() => window.zuvInstances), { made: 2, ended: [255, 0] });
    // A double click as a mouse makes it: one run.
    await countInstances(page);
    await page.dblclick('#again');
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => window.zuvInstances), { made: 1, ended: [0] });
    // The second run's limit is said on its standard error, as the program says it.
    assert.deepEqual(errors, ['zuv-intro: stopped after 200 retraces (--max-retraces)']);
    await page.close();
  });

  test('a scripted live run after a load without a gesture plays at once; its sound starts at the first gesture', async () => {
    const strict = await launch({ autoplay: false });
    try {
      const page = await strict.context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      // From the page's own script, as an embedding page does (what the test evaluates counts as
      // a gesture).
      // The page says on its console when it plays: any evaluate before then would be a gesture.
      await page.addInitScript(() => addEventListener('load', () => {
        window.scripted = zuv.ready.then(() => zuv.run({ seed: 1, keys: '', args: ['--max-retraces', '600'] }));
        const playing = setInterval(() => {
          if (zuv.state.phase === 'running' && zuv.state.retrace > 100) {
            clearInterval(playing);
            console.log('playing');
          }
        }, 20);
      }));
      const playing = page.waitForEvent('console', { predicate: (m) => m.text() === 'playing', timeout: 30000 });
      await page.goto(url);
      await playing;
      assert.equal(await page.evaluate(() => zuv.speaker.context.state), 'suspended');
      await page.mouse.click(2, 598);  // the bar, beside its controls
      await page.waitForFunction(() => zuv.speaker.context.state === 'running', null, { timeout: 5000 });
      await page.waitForTimeout(500);
      assert.ok((await page.evaluate(() => zuv.speaker.stats())).played > 0);
      assert.equal(await page.evaluate(() => window.scripted.then((r) => r.status)), 124);
      assert.deepEqual(errors, []);
    } finally {
      await strict.close();
    }
  });

  test('a click anywhere on the screen starts it, also one while it loads; axe finds nothing at the prompt, playing and at the end', async () => {
    const early = await browser.context.newPage();
    await early.goto(url);
    await early.click('#stage');  // loading or at the prompt: either way it starts
    await early.waitForFunction(() => zuv.state.phase === 'running', null, { timeout: 30000 });
    await early.close();
    const { page, errors } = await openPage('?seed=7&keys=100:Esc');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    assert.deepEqual(await axeViolations(page), []);
    await page.mouse.click(20, 20);  // the screen's corner, far from the prompt's label
    await page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 20);
    assert.deepEqual(await axeViolations(page), []);
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
    assert.deepEqual(await axeViolations(page), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Copy link says what it did: copied, refused by the clipboard (the link shown selected), or nothing to link', async () => {
    const origin = url.slice(0, -1);
    const { page, errors } = await openPage('?seed=7&t=300');
    await page.waitForFunction(() => zuv.state.retrace === 300 && !zuv.state.seeking);
    const copy = async () => {
      await page.click('#copylink');
      await page.waitForFunction(() => document.getElementById('linksaid').textContent !== '');
      return page.evaluate(() => {
        const field = document.getElementById('linkfield');
        return { said: document.getElementById('linksaid').textContent, field: !field.hidden,
                 focused: document.activeElement === field,
                 selected: field.value.slice(field.selectionStart, field.selectionEnd) };
      });
    };
    const link = await page.evaluate(() => zuv.link());
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    try {
      assert.deepEqual(await copy(), { said: 'Link copied', field: false, focused: false, selected: '' });
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send('Browser.setPermission', { permission: { name: 'clipboard-write' }, setting: 'denied', origin });
      await page.evaluate(() => { document.getElementById('linksaid').textContent = ''; });
      assert.deepEqual(await copy(), { said: 'The clipboard refused: the link is selected, to copy by hand',
                                       field: true, focused: true, selected: link });
      assert.deepEqual(await axeViolations(page), []);
      // Left, the field goes with what was said.
      await page.keyboard.press('Tab');
      assert.deepEqual(await page.evaluate(() => [document.getElementById('linkfield').hidden,
                                                 document.getElementById('linksaid').textContent]), [true, '']);
    } finally {
      await browser.context.clearPermissions();
    }
    // The refused clipboard is said on the console too, as expected.
    assert.deepEqual(errors.filter((e) => !e.startsWith('the link was not copied: ')), []);
    await page.close();

    // A headless page has no live run to link to.
    const headless = await openPage('?seed=7&keys=100:Esc&headless=1');
    await headless.page.waitForFunction(() => zuv.state.phase === 'ended');
    await headless.page.click('#copylink');
    assert.equal(await headless.page.textContent('#linksaid'), 'Nothing to link: no live run has begun');
    await headless.page.close();
  });

  test('keyboard alone: the screen takes the keys while it has the focus, Tab leaves it for the controls, the page\'s shortcuts never reach the intro', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    const focused = () => page.evaluate(() => document.activeElement.id);
    const tabTo = async (id, key = 'Tab') => {
      for (let i = 0; i < 10 && await focused() !== id; ++i) await page.keyboard.press(key);
      assert.equal(await focused(), id);
    };
    assert.equal(await focused(), 'stage');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'timeline');  // the run's timeline, under the screen
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'pause');
    await page.keyboard.press('KeyX');  // on a control: not a key for the intro's prompt
    assert.equal(await page.evaluate(() => zuv.state.phase), 'ready');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'stage');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => zuv.state.phase === 'running');
    // A run whose keys are all typed: the page's shortcuts and the controls' keys are never the
    // intro's, only Esc on the screen is.
    await page.evaluate(() => { window.walk = zuv.run({ seed: 7, keys: '' }); });
    await page.waitForFunction(() => zuv.state.retrace > 30);
    const muted = () => page.evaluate(() => zuv.speaker.muted);
    await page.keyboard.press('Alt+KeyM');
    assert.equal(await muted(), true);
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
    await page.keyboard.press('Alt+Pause');
    assert.equal(await page.evaluate(() => zuv.state.paused), true);
    await page.keyboard.press('Alt+Pause');
    assert.equal(await page.evaluate(() => zuv.state.paused), false);
    await tabTo('mute');
    await page.keyboard.press('Space');
    assert.equal(await muted(), false);
    await page.keyboard.press('Enter');
    assert.equal(await muted(), true);
    await page.keyboard.press('KeyX');
    await tabTo('pause', 'Shift+Tab');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => zuv.state.paused), true);
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => zuv.state.paused), false);
    await tabTo('stage', 'Shift+Tab');
    // The focus is visible on the screen (a ring round its picture, beneath it) and on the buttons.
    const ring = await page.evaluate(() => {
      const box = (e) => e.getBoundingClientRect();
      const [r, c] = [box(document.activeElement.querySelector('.ring')), box(document.activeElement.querySelector('canvas'))];
      return [r.left - c.left, r.top - c.top, r.right - c.right, r.bottom - c.bottom];
    });
    assert.deepEqual(ring, [-2, -2, 2, 2]);
    await page.keyboard.press('Escape');
    const walk = await page.evaluate(() => window.walk.then((r) => ({ status: r.status, trace: r.trace })));
    assert.equal(walk.status, 0);
    assert.deepEqual(keysRead(walk.trace), [27]);
    // Alt+R: the page's run again, the screen focused; a focused button shows its focus too.
    await page.keyboard.press('Alt+KeyR');
    await page.waitForFunction(() => zuv.state.phase === 'running');
    assert.equal(await focused(), 'stage');
    await tabTo('fullscreen');
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a hidden tab pauses: machine time and sound stand still and go on from the same moment; Pause and Alt+Pause', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await page.click('#stage');
    await page.waitForFunction(() => zuv.state.width === 320 && zuv.state.retrace > 100, null, { timeout: 30000 });
    const visibility = (state) => page.evaluate((s) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => s === 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
    const look = () => page.evaluate(() => ({ retrace: zuv.state.retrace, paused: zuv.state.paused,
                                              sound: zuv.speaker.context.state }));
    await visibility('hidden');
    await page.waitForTimeout(300);
    const hidden = await look();
    await page.waitForTimeout(1500);
    const later = await look();
    assert.deepEqual([hidden.paused, hidden.sound], [true, 'suspended']);
    assert.ok(later.retrace - hidden.retrace <= 1, `${hidden.retrace} then ${later.retrace} while hidden`);
    await visibility('visible');
    await page.waitForTimeout(500);
    const shown = await look();
    assert.deepEqual([shown.paused, shown.sound], [false, 'running']);
    // Half a second on from where it stood: not the 1.8 s the page was hidden (70 retraces a second).
    const on = shown.retrace - later.retrace;
    assert.ok(on > 5 && on < 70, `${on} retraces in the half second after it was shown`);

    // The page's pause: the screen stays, and Screenshot saves the paused frame.
    await page.click('#pause');
    await page.waitForTimeout(200);
    const shot = () => page.evaluate(() => {
      const s = zuv.screenshot();
      return { retrace: s.retrace, bytes: s.raw.length, state: zuv.state.retrace };
    });
    const first = await shot();
    await page.waitForTimeout(500);
    const second = await shot();
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
    assert.deepEqual(second, first);
    assert.equal(first.retrace, first.state);
    await page.keyboard.press('Alt+Pause');
    await page.waitForFunction((r) => zuv.state.retrace > r + 5, first.retrace);
    await page.evaluate(() => zuv.pause());
    assert.equal(await page.evaluate(() => zuv.state.paused), true);
    await page.evaluate(() => zuv.resume());
    assert.equal(await page.evaluate(() => zuv.state.paused), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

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
    // A video is the browser's to encode: Chromium has no AAC encoder for an MP4.
    assert.equal(results.video.status, 1);
    assert.match(results.video.stderr, /cannot record \/out\/intro.mp4: this browser cannot encode AAC for an MP4/);
    assert.equal(results.badSeed.status, 64);
    assert.deepEqual([results.limited.status, results.limited.console], [124, '']);
    await page.close();
  });
});

describe('on touch screens (phones and tablets, both ways up)', () => {
  let server, url;
  before(async () => {
    server = await serve([['/', site]]);
    url = `http://127.0.0.1:${server.address().port}/`;
  });
  after(() => server?.close());

  // The page fits the viewport: every control on it and on one line, no text under 12 CSS px,
  // the keys a touch screen lacks shown; every control, the volume slider and the timeline's
  // track a finger's target (44 CSS px each way); a phone on its side gives the picture most of
  // the height.
  async function checkLayout(page, where) {
    const problems = await page.evaluate(() => {
      const out = [];
      const { innerWidth: w, innerHeight: h } = window;
      for (const element of document.querySelectorAll('button, input, #timeline .track')) {
        const r = element.getBoundingClientRect();
        if (element.offsetParent !== null && (r.width < 44 || r.height < 44)) {
          out.push(`${element.id || element.className} ${r.width}x${r.height}`);
        }
      }
      const picture = document.getElementById('screen').getBoundingClientRect().height / h;
      if (w > h && h <= 540 && picture < 0.8) out.push(`the picture ${Math.round(picture * 100)} % of the height`);
      for (const element of document.querySelectorAll('button, #status, #start')) {
        if (element.hidden || element.offsetParent === null) continue;
        const r = element.getBoundingClientRect();
        if (r.left < 0 || r.top < 0 || r.right > w + 0.5 || r.bottom > h + 0.5) {
          out.push(`${element.id} off the screen: ${JSON.stringify(r)}`);
        }
        const range = document.createRange();
        range.selectNodeContents(element);
        const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
        if (element.tagName === 'BUTTON' && lines.size > 1) out.push(`${element.id} wrapped`);
        if (parseFloat(getComputedStyle(element).fontSize) < 12) out.push(`${element.id} text under 12 px`);
      }
      for (const id of ['key-enter', 'key-esc']) {
        if (document.getElementById(id).offsetParent === null) out.push(`no ${id}`);
      }
      return out;
    });
    assert.deepEqual(problems, [], where);
  }

  for (const device of [
    { what: 'a phone', deviceScaleFactor: 3, sizes: [[390, 844], [844, 390]] },
    { what: 'a tablet', deviceScaleFactor: 2, sizes: [[820, 1180], [1180, 820]] },
  ]) {
    test(`${device.what}: the layout fits both ways up, and a touch viewer can do what a keyboard viewer does`, async () => {
      const [width, height] = device.sizes[0];
      const browser = await launch({ viewport: { width, height },
                                     device: { hasTouch: true, isMobile: true,
                                               deviceScaleFactor: device.deviceScaleFactor } });
      try {
        const page = await browser.context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        await page.goto(`${url}?seed=3`);
        await page.waitForFunction(() => zuv.state.phase === 'ready');
        assert.equal(await page.textContent('#start'), 'Tap to start');
        for (const [w, h] of device.sizes) {
          await page.setViewportSize({ width: w, height: h });
          await page.waitForTimeout(100);
          await checkLayout(page, `${device.what} at ${w}x${h}`);
        }
        assert.deepEqual(await axeViolations(page), []);
        // A tap on the screen starts it.
        await page.tap('#stage');
        await page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 50);
        // A run all by taps: the screen (Enter) ends scene one, the Esc key scene two.
        await page.evaluate(() => { window.walk = zuv.run({ seed: 3, keys: '' }); });
        await page.waitForFunction(() => zuv.state.retrace > 60);
        await page.tap('#stage');
        await page.waitForFunction(() => zuv.state.retrace > 200, null, { timeout: 30000 });
        await page.tap('#key-esc');
        const walk = await page.evaluate(() => window.walk.then((r) => ({ status: r.status, trace: r.trace })));
        assert.equal(walk.status, 0);
        assert.deepEqual(keysRead(walk.trace), [13, 27]);
        // Run again, then Esc skips scene two; mute, pause and full screen by taps.
        await page.tap('#again');
        await page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 30);
        await page.tap('#mute');
        assert.equal(await page.evaluate(() => zuv.speaker.muted), true);
        await page.tap('#pause');
        assert.equal(await page.evaluate(() => zuv.state.paused), true);
        await page.tap('#pause');
        assert.equal(await page.evaluate(() => zuv.state.paused), false);
        await page.tap('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement?.id === 'player', null, { timeout: 5000 });
        await page.tap('#key-esc');
        await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 30000 });
        await page.tap('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
      }
    });
  }
});
