// The web build's tests: the headless program under node and in headless Chromium gives the
// golden run's frames, sound and events; the page shows, plays and takes keys.
//   node --test web/test/   (after scripts/web.sh --no-serve; WEB_BUILD_DIR: its build-web/)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

import { launch } from './browser.mjs';
import { decodeIndexedPng, recordingHashes } from './golden.mjs';
import { serve } from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const build = process.env.WEB_BUILD_DIR || path.join(root, 'build-web');
const site = path.join(build, 'site');
const golden = path.join(root, 'tests', 'golden');
const expectedHashes = fs.readFileSync(path.join(golden, 'intro.hashes'), 'utf8').trim().split('\n');
const expectedTrace = fs.readFileSync(path.join(golden, 'intro.trace'), 'utf8');
const inflate = (bytes) => zlib.inflateSync(bytes);

test('the headless program under node gives the golden run', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-web-'));
  try {
    execFileSync('node', ['--no-experimental-fetch', path.join(build, 'wasm-js', 'zuv-intro.js'),
      '--headless', '--data', path.join(build, 'native', 'data'), '--seed', '1996', '--keys',
      'auto', '--record', `${work}/rec/`, '--trace', `${work}/trace.jsonl`], { stdio: 'ignore' });
    const read = (name) => {
      try { return fs.readFileSync(path.join(work, 'rec', name)); } catch { return null; }
    };
    assert.deepEqual(await recordingHashes(expectedHashes, read, inflate), expectedHashes);
    assert.equal(fs.readFileSync(path.join(work, 'trace.jsonl'), 'utf8'), expectedTrace);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

describe('in headless Chromium', () => {
  let server, browser, url;
  before(async () => {
    server = await serve([['/', site], ['/test/', here]]);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  async function openPage(query = '') {
    const page = await browser.context.newPage();
    const errors = [];
    const outside = [];  // requests that leave our server
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('request', (request) => {
      if (!/^(data|blob):/.test(request.url()) && !request.url().startsWith(url)) outside.push(request.url());
    });
    await page.goto(url + query);
    return { page, errors, outside };
  }

  test('a headless run gives the golden run', async () => {
    const { page, errors } = await openPage();
    const result = await page.evaluate(async (expected) => {
      const { recordingHashes } = await import('/test/golden.mjs');
      const inflate = async (bytes) => new Uint8Array(await new Response(
        new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
      const run = await zuv.run({ seed: 1996, keys: 'auto', record: true,
                                  args: ['--trace', '/out/trace.jsonl'] });
      return {
        status: run.status,
        stdout: run.stdout,
        hashes: await recordingHashes(expected, async (name) => run.file(name), inflate),
        trace: new TextDecoder().decode(run.file('trace.jsonl')),
      };
    }, expectedHashes);
    assert.equal(result.status, 0);
    assert.match(result.stdout, /Bye For Now/);
    assert.deepEqual(result.hashes, expectedHashes);
    assert.equal(result.trace, expectedTrace);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the page starts on a key, shows the intro, plays its sound and takes its keys', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.keyboard.press('Space');  // starts the intro; not a key of the intro's
    await page.waitForFunction(() => zuv.state.retrace > 140, null, { timeout: 20000 });
    let state = await page.evaluate(() => zuv.state);
    assert.deepEqual([state.width, state.height], [320, 200]);
    // Scene one plays its tune; its first caption is in by now.
    await page.waitForFunction(() => zuv.state.peak > 1000, null, { timeout: 20000 });
    // ... and the speaker plays it: a 48 kHz context that runs, given the sound.
    await page.waitForFunction(() => zuv.state.speaker.heard() > 0.01, null, { timeout: 10000 });
    const audio = await page.evaluate(() => ({ rate: zuv.state.speaker.context.sampleRate,
                                               running: zuv.state.speaker.context.state }));
    assert.deepEqual(audio, { rate: 48000, running: 'running' });
    // Enter ends scene one, Esc skips scene two: the goodbye in text mode, status 0.
    await page.keyboard.press('Enter');
    await page.waitForTimeout(1500);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => zuv.state.status !== null, null, { timeout: 20000 });
    state = await page.evaluate(() => zuv.state);
    assert.equal(state.status, 0);
    assert.deepEqual([state.width, state.height], [720, 400]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Ctrl+Break ends the scene, then the run with status 255', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.retrace > 100, null, { timeout: 20000 });
    await page.keyboard.press('Control+Pause');
    await page.waitForFunction(() => zuv.state.status !== null, null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => zuv.state.status), 255);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a headless run writes the console exactly, a last line without its end too', async () => {
    const { page } = await openPage();
    const runs = await page.evaluate(async () => {
      const files = {};
      for (const name of ['qom1.zuv', 'QOM2.zuv', 'qom3.zuv', 'qom4.zuv', 'qom5.zuv', 'qom6.zuv']) {
        files[name] = new Uint8Array(await (await fetch(name)).arrayBuffer());
      }
      const missingPicture = await zuv.run({ seed: 1, data: files });
      const limited = await zuv.run({ seed: 1, args: ['--max-retraces', '50'] });
      return [missingPicture, limited].map((run) => ({ status: run.status, stdout: run.stdout }));
    });
    assert.deepEqual(runs, [{ status: 0, stdout: "Couldn't find PictureFile" },
                            { status: 124, stdout: '' }]);
    await page.close();
  });

  test('the screen is 4:3 with a whole-number upscale, letterboxed as the window changes', async () => {
    const { page } = await openPage();
    for (const [width, height] of [[800, 600], [1280, 600], [500, 900]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(100);
      const box = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const stage = document.getElementById('stage');
        const r = canvas.getBoundingClientRect();
        return { w: r.width, h: r.height, cw: canvas.width, ch: canvas.height,
                 sw: stage.clientWidth, sh: stage.clientHeight };
      });
      assert.ok(Math.abs(box.w / box.h - 4 / 3) < 0.01, `${width}x${height}: ${box.w}x${box.h}`);
      assert.ok(box.w <= box.sw + 0.5 && box.h <= box.sh + 0.5);
      assert.ok(box.w >= box.sw - 1 || box.h >= box.sh - 1, 'fills one side');
      assert.equal(box.cw % 320, 0);
      assert.equal(box.ch % 200, 0);
      assert.ok(box.cw >= box.w && box.ch >= box.h, 'the upscale covers the box');
    }
    await page.close();
  });

  test('screenshot, mute and full screen', async () => {
    const { page, errors } = await openPage('?seed=7');
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.retrace > 60, null, { timeout: 20000 });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    assert.match(download.suggestedFilename(), /^zuv-intro-\d{6}\.png$/);
    const image = await decodeIndexedPng(fs.readFileSync(await download.path()), inflate);
    assert.ok([320, 720].includes(image.width));
    assert.equal(image.palette.length, 768);

    await page.click('#mute');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => zuv.state.speaker.muted), true);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a data folder that is missing or elsewhere is said on the page, not fetched', async () => {
    for (const [folder, said] of [['nowhere/', /cannot load the data file/],
                                  ['http://example.invalid/', /must be on this site/],
                                  ['http://[/', /no such data folder/]]) {
      const { page, outside } = await openPage(`?data=${encodeURIComponent(folder)}`);
      await page.waitForFunction(() => zuv.state.error !== null, null, { timeout: 10000 });
      assert.match(await page.textContent('#start'), said);
      assert.deepEqual(outside, []);
      await page.close();
    }
  });
});
