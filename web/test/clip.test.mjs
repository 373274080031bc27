// Clips saved in the page (zuv.clip): spans of a run encoded by headless Chromium hold the native
// program's pictures and sound for the same span (its PNG folder and WAV), at 1600x1200 and the
// retrace rate; a live run's clip has its seed, keys and sound latency; bad spans, a run that ends
// before the span, a codec the browser lacks and Cancel each say so; Save clip on the page by
// keyboard, mouse and touch.
//   node --test web/test/clip.test.mjs   (after scripts/web.sh --no-serve; WEB_BUILD_DIR as there)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { axeViolations, launch } from './browser.mjs';
import { serve } from '../serve.mjs';
import { parseWhen, retraceTimeUs, whenText } from '../moment.js';
import { nativeData, nativeProgram, site } from './site.mjs';

const kSoundRate = 48000;
// The sound may be off by at most one AAC frame.
const kAacFrame = 1024;

// ffprobe's account of a file: {video, audio} streams (codec, size, rate, frames read) and its
// duration.
function probe(file) {
  const out = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries',
    'stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels:format=duration',
    '-of', 'json', file], { encoding: 'utf8' }));
  const streams = Object.fromEntries(out.streams.map((s) => [s.codec_type, s]));
  return { ...streams, streams: out.streams.length, duration: Number(out.format.duration) };
}

// The PSNR of every picture of `file` against the native PNG folder's screens (from retrace
// `from`), the screens made 4:3 as the recorder makes them (blocks of 5x6) and compared in the
// video's Y'CbCr (BT.709, limited range), as ffmpeg's psnr filter gives it.
function psnrAgainstPngs(file, folder, from, work) {
  const stats = path.join(work, 'psnr.txt');
  execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-framerate', '70.086', '-start_number',
    String(from), '-i', path.join(folder, '%06d.png'), '-lavfi',
    '[0:v]format=yuv420p,settb=AVTB,setpts=N[clip];' +
    '[1:v]scale=1600:1200:flags=neighbor,format=rgb24,scale=out_color_matrix=bt709:out_range=tv,' +
    `format=yuv420p,settb=AVTB,setpts=N[native];[clip][native]psnr=stats_file=${stats}`,
    '-fps_mode', 'passthrough', '-f', 'null', '-']);
  return fs.readFileSync(stats, 'utf8').trim().split('\n')
    .map((line) => Number(/psnr_avg:([0-9.inf]+)/.exec(line)[1].replace('inf', 'Infinity')));
}

// A file's sound as 48 kHz mono samples (the two channels' mean).
function mono(int16) {
  const out = new Float64Array(int16.length >> 1);
  for (let i = 0; i < out.length; ++i) out[i] = (int16[2 * i] + int16[2 * i + 1]) / 2;
  return out;
}
function decodedSound(file) {
  const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 's16le', '-ac', '2', '-ar',
    String(kSoundRate), '-'], { maxBuffer: 1 << 30 });
  return mono(new Int16Array(pcm.buffer, pcm.byteOffset, pcm.length >> 1));
}
function wavSound(file) {
  const wav = fs.readFileSync(file);
  return mono(new Int16Array(wav.buffer, wav.byteOffset + 44, (wav.length - 44) >> 1));
}

// Where `sound` best matches `reference` (normalised cross-correlation over lags of up to
// `most` frames either way): {lag (frames `sound` is late by), match (-1 to 1)}.
function alignment(sound, reference, most = 3 * kAacFrame) {
  const length = Math.min(sound.length, reference.length) - 2 * most;
  let best = { lag: 0, match: -2 };
  for (let lag = -most; lag <= most; ++lag) {
    let xy = 0; let xx = 0; let yy = 0;
    for (let i = most; i < most + length; ++i) {
      const x = sound[i + lag]; const y = reference[i];
      xy += x * y; xx += x * x; yy += y * y;
    }
    const match = xy / Math.sqrt(xx * yy + 1e-9);
    if (match > best.match) best = { lag, match };
  }
  return best;
}

// The page's clip against the native recording of the same span (`args` the run's options):
// the streams, every picture, the sound.
function assertNativeClip(bytes, { from, to, args }, work) {
  const file = path.join(work, `page.${bytes.extension}`);
  fs.writeFileSync(file, Buffer.from(bytes.data));
  const pictures = to - from + 1;
  const seen = probe(file);
  assert.equal(seen.streams, 2);
  assert.deepEqual([seen.video.width, seen.video.height], [1600, 1200]);
  assert.equal(Number(eval(seen.video.r_frame_rate)).toFixed(3), '70.086');  // eslint-disable-line no-eval
  assert.equal(Number(seen.video.nb_read_frames), pictures);
  assert.deepEqual([Number(seen.audio.sample_rate), seen.audio.channels], [kSoundRate, 2]);
  const length = retraceTimeUs(pictures) / 1e6;
  assert.ok(Math.abs(seen.duration - length) < 0.025, `${seen.duration} s, not ${length} s`);

  const folder = path.join(work, 'native');
  fs.rmSync(folder, { recursive: true, force: true });
  // The run stopped after the span, as the page's is (status 124).
  const native = spawnSync(nativeProgram, ['--headless', '--data', nativeData, ...args, '--from',
    String(from), '--to', String(to), '--max-retraces', String(to), '--record', `${folder}/`]);
  assert.ok([0, 124].includes(native.status), native.stderr.toString());
  const psnr = psnrAgainstPngs(file, folder, from, work);
  assert.equal(psnr.length, pictures);
  const worst = Math.min(...psnr);
  assert.ok(worst > 40, `picture ${psnr.indexOf(worst)} (retrace ${from + psnr.indexOf(worst)}) at ${worst} dB`);

  const sound = decodedSound(file);
  const reference = wavSound(path.join(folder, 'audio.wav'));
  // As long as the pictures, but for the encoder's last frame's padding.
  assert.ok(sound.length >= reference.length - kAacFrame && sound.length <= reference.length + kAacFrame,
            `${sound.length} sound frames, the native clip ${reference.length}`);
  const { lag, match } = alignment(sound, reference);
  assert.ok(Math.abs(lag) <= kAacFrame, `the sound is ${lag} frames off`);
  assert.ok(match > 0.95, `the sound matches the native sound only by ${match}`);
  return seen;
}

describe('clips saved in headless Chromium', () => {
  let server, browser, page, url, work;
  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-clip-'));
    server = await serve([['/', site]]);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await launch();
    page = await browser.context.newPage();
    page.on('pageerror', (error) => console.error(error));
  });
  after(async () => {
    await browser?.close();
    server?.close();
    fs.rmSync(work, { recursive: true, force: true });
  });

  // zuv.clip in the page: {data (the bytes as an array), type, extension, name, pictures,
  // progress: [fractions]} or {error: message, name}.
  const clip = (options) => page.evaluate(async (options) => {
    const progress = [];
    try {
      const bytes = await zuv.clip({ ...options, onProgress: (p) => progress.push(p) });
      return { data: Array.from(bytes), type: bytes.type, extension: bytes.extension,
               name: bytes.name, pictures: bytes.pictures, progress };
    } catch (error) {
      return { error: error.message, name: error.name };
    }
  }, options);

  test('spans across a caption and in scene two hold the native clips\' pictures and sound', async () => {
    const said = [];
    const listen = (message) => { if (['warning', 'error'].includes(message.type())) said.push(message.text()); };
    page.on('console', listen);
    await page.goto(url);
    await page.evaluate(() => zuv.ready);
    for (const span of [{ from: 1150, to: 1400 }, { from: '1:00.00', to: '1:04.00' }]) {
      const made = await clip({ seed: 1996, keys: 'auto', ...span });
      assert.equal(made.error, undefined, made.error);
      // Chromium encodes no AAC: a WebM of VP9 and Opus, as the native recorder's .webm.
      assert.deepEqual([made.type, made.extension], ['video/webm', 'webm']);
      const [from, to] = [parseWhen(span.from), parseWhen(span.to)];
      assert.equal(made.name, `zuv-${String(from).padStart(6, '0')}-${String(to).padStart(6, '0')}.webm`);
      assert.equal(made.pictures, to - from + 1);
      assert.deepEqual([made.progress[0], made.progress.at(-1)], [0, 1]);
      assert.ok(made.progress.every((p, i) => i === 0 || p >= made.progress[i - 1]), 'progress only grows');
      const seen = assertNativeClip(made, { from, to, args: ['--seed', '1996', '--keys', 'auto'] }, work);
      assert.deepEqual([seen.video.codec_name, seen.audio.codec_name], ['vp9', 'opus']);
    }
    // A clip made says nothing on the console.
    page.off('console', listen);
    assert.deepEqual(said, []);
  });

  test('a live run\'s clip has its seed, keys and sound latency', async () => {
    await page.goto(`${url}?seed=77&keys=3300:Enter`);
    await page.evaluate(() => zuv.ready);
    await page.click('#stage');
    await page.waitForFunction(() => zuv.state.retrace > 5);
    const link = new URL(await page.evaluate(() => zuv.link()));
    const latency = Number(link.searchParams.get('latency'));
    assert.ok(latency > 0, 'a live run hears its sound a latency later');
    // Across the scene change: the bars of scene two follow the sound a latency late.
    const made = await clip({ from: 3420, to: 3620 });
    assert.equal(made.error, undefined, made.error);
    const saved = path.join(work, 'live.keys');
    fs.writeFileSync(saved, `zuv-keys 1\nseed 77\nlatency ${latency}\nkeys ${link.searchParams.get('keys')}\n`);
    assertNativeClip(made, { from: 3420, to: 3620, args: ['--keys', `@${saved}`] }, work);
  });

  test('bad spans, a span after the run, codecs the browser lacks and Cancel say so; the program\'s own --record', async () => {
    await page.goto(url);
    await page.evaluate(() => zuv.ready);
    const run = { seed: 1996, keys: 'auto' };
    for (const [options, said] of [
      [{ from: 10 }, /a clip is of a run/],
      [{ ...run, from: 'x' }, /starts at a retrace or m:ss.cc, not x/],
      [{ ...run, from: 500, to: '0:05.00' }, /end 0:05.00 \(retrace 351\) is before its start 0:07.13 \(retrace 500\)/],
      [{ ...run, from: 1, to: 30000 }, /at most 5:00.00 long \(21026 retraces\)/],
      [{ ...run, from: 7000, to: 7100 }, /^nothing recorded: the run ended at retrace 6440 \(1:31.88\), before --from's retrace 7000/],
      [{ ...run, from: 100, to: 110, type: 'video/ogg' }, /video\/mp4 or video\/webm, not video\/ogg/],
      [{ ...run, from: 100, to: 110, type: 'video/mp4' }, /this browser cannot encode AAC for an MP4/],
      [{ seed: 1, keys: '12:NoSuchKey', from: 100, to: 110 }, /bad key script item '12:NoSuchKey'/],
    ]) {
      const made = await clip(options);
      assert.match(made.error ?? 'no error', said, JSON.stringify(options));
    }
    // The program's own recordings in the page: a WebM into its files, an MP4 refused for want of
    // AAC.
    const recorded = await page.evaluate(async () => {
      const run = (file) => zuv.run({ headless: true, seed: 1, keys: 'auto',
                                      args: ['--from', '100', '--to', '120', '--record', `/out/${file}`] });
      const [webm, mp4] = [await run('x.webm'), await run('x.mp4')];
      return { webm: { status: webm.status, data: Array.from(webm.file('x.webm') || []) },
               mp4: { status: mp4.status, stderr: mp4.stderr } };
    });
    assert.equal(recorded.webm.status, 0);
    fs.writeFileSync(path.join(work, 'x.webm'), Buffer.from(recorded.webm.data));
    assert.equal(Number(probe(path.join(work, 'x.webm')).video.nb_read_frames), 21);
    assert.equal(recorded.mp4.status, 1);
    assert.match(recorded.mp4.stderr, /cannot record \/out\/x.mp4: this browser cannot encode AAC/);

    // Cancel: the clip is given up at once, and the next one is whole.
    const cancelled = await page.evaluate(async () => {
      const controller = new AbortController();
      const asked = performance.now();
      try {
        await zuv.clip({ seed: 1996, keys: 'auto', from: 3472, to: 6077, signal: controller.signal,
                         onProgress: (p) => { if (p > 0.05) controller.abort(); } });
        return { error: 'not cancelled' };
      } catch (error) {
        return { name: error.name, ms: performance.now() - asked };
      }
    });
    assert.equal(cancelled.name, 'AbortError', JSON.stringify(cancelled));
    const after = await clip({ ...run, from: 200, to: 230 });
    assert.equal(after.error, undefined, after.error);
    assert.equal(after.pictures, 31);
  });
});


describe('Save clip on the page', () => {
  let server, url, work;
  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-clipui-'));
    server = await serve([['/', site]]);
    url = `http://127.0.0.1:${server.address().port}/?seed=1996&keys=3378:Enter,6077:Enter`;
  });
  after(() => {
    server?.close();
    fs.rmSync(work, { recursive: true, force: true });
  });

  // A live run on the page, paused at retrace `at` or after: {page, retrace}.
  async function pausedRun(browser, at) {
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => console.error(error));
    await page.goto(url);
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await page.click('#stage');
    await page.waitForFunction((n) => zuv.state.retrace > n, at);
    await page.evaluate(() => zuv.pause());
    await page.waitForFunction(() => zuv.state.paused);
    return page;
  }
  const spanText = (page) => page.textContent('#clipspan');

  test('by keyboard: the span from [ and ] on the timeline, saved as a download of it', async () => {
    const browser = await launch({ viewport: { width: 1000, height: 700 } });
    try {
      const page = await pausedRun(browser, 200);
      // The panel opens on the scene shown, so far.
      await page.focus('#clip');
      await page.keyboard.press('Enter');
      assert.equal(await page.getAttribute('#clip', 'aria-expanded'), 'true');
      const shown = await page.evaluate(() => zuv.state.retrace);
      assert.match(await spanText(page), /^0:01\.11 to /);
      await page.focus('#timeline');
      await page.keyboard.press('BracketLeft');
      for (let i = 0; i < 2; ++i) await page.keyboard.press('Shift+ArrowRight');
      await page.waitForFunction((n) => zuv.state.retrace === n, shown + 140);
      await page.keyboard.press('BracketRight');
      assert.equal(await spanText(page), `${whenText(shown)} to ${whenText(shown + 140)} (2.0 s)`);
      // Shown on the timeline as a band; none while the panel is shut.
      assert.equal(await page.isVisible('#timeline .span'), true);
      assert.deepEqual(await axeViolations(page), []);
      await page.focus('#clipsave');
      const download = page.waitForEvent('download');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#clipprogress:not([hidden])');
      assert.deepEqual(await axeViolations(page), []);
      const file = path.join(work, 'keyboard.webm');
      await (await download).saveAs(file);
      const name = `zuv-${String(shown).padStart(6, '0')}-${String(shown + 140).padStart(6, '0')}.webm`;
      assert.equal((await download).suggestedFilename(), name);
      await page.waitForSelector('#clipprogress[hidden]', { state: 'attached' });
      assert.match(await page.textContent('#clipsaid'), new RegExp(`^Saved ${name}, [0-9.]+ MB$`));
      assert.equal(Number(probe(file).video.nb_read_frames), 141);
      await page.click('#clip');
      assert.equal(await page.isVisible('#timeline .span'), false);
    } finally {
      await browser.close();
    }
  });

  test('by mouse: a drag with Shift chooses the span and does not seek; Cancel stops a clip', async () => {
    const browser = await launch({ viewport: { width: 1000, height: 700 } });
    try {
      const page = await pausedRun(browser, 100);
      const shown = await page.evaluate(() => zuv.state.retrace);
      const rail = await page.locator('#timeline .rail').boundingBox();
      const length = Number(await page.getAttribute('#timeline', 'aria-valuemax'));
      const x = (retrace) => rail.x + rail.width * retrace / length;
      const y = rail.y + rail.height / 2;
      await page.keyboard.down('Shift');
      await page.mouse.move(x(3000), y);
      await page.mouse.down();
      await page.mouse.move(x(2000), y, { steps: 4 });
      await page.mouse.up();
      await page.keyboard.up('Shift');
      const [from, to] = (await spanText(page)).split(' to ');
      assert.ok(Math.abs(parseWhen(from) - 2000) < length / 100 && Math.abs(parseWhen(to.split(' ')[0]) - 3000) < length / 100,
                await spanText(page));
      assert.equal(await page.evaluate(() => zuv.state.retrace), shown, 'a span is chosen, not sought');
      // The last 10 s up to the moment shown.
      await page.click('#cliplast');
      assert.equal(await spanText(page), `${whenText(Math.max(1, shown - 699))} to ${whenText(shown)} (${(Math.min(shown, 700) / 70.086).toFixed(1)} s)`);
      await page.click('#clipscene');
      await page.locator('#timeline').press('BracketLeft');
      await page.evaluate(() => zuv.seek(2000));
      await page.locator('#timeline').press('BracketRight');
      await page.click('#clipsave');
      await page.waitForFunction(() => document.getElementById('clipprogress').value > 0.02);
      await page.click('#clipcancel');
      await page.waitForSelector('#clipcancel', { state: 'hidden' });
      assert.equal(await page.textContent('#clipsaid'), 'The clip was cancelled');
      assert.equal(await page.isEnabled('#clipsave'), true);
    } finally {
      await browser.close();
    }
  });

  test('by touch: a finger\'s targets, and the clip to the share sheet', async () => {
    const browser = await launch({ viewport: { width: 390, height: 844 },
                                   device: { hasTouch: true, isMobile: true, deviceScaleFactor: 3 } });
    try {
      const page = await browser.context.newPage();
      page.on('pageerror', (error) => console.error(error));
      // The share sheet as a phone's browser offers it for files: what it was given is kept.
      await page.addInitScript(() => {
        navigator.canShare = (data) => Boolean(data && data.files);
        navigator.share = async (data) => {
          window.shared = data.files.map((f) => ({ name: f.name, type: f.type, size: f.size }));
        };
      });
      await page.goto(url);
      await page.waitForFunction(() => zuv.state.phase === 'ready');
      await page.tap('#stage');
      await page.waitForFunction(() => zuv.state.retrace > 150);
      await page.tap('#clip');
      await page.tap('#cliplast');
      const sizes = await page.evaluate(() => [...document.querySelectorAll('#bar button')]
        .filter((b) => b.offsetParent !== null).map((b) => {
          const r = b.getBoundingClientRect();
          return { id: b.id, ok: r.width >= 44 && r.height >= 44 && r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight };
        }).filter((b) => !b.ok));
      assert.deepEqual(sizes, []);
      await page.tap('#clipsave');
      await page.waitForSelector('#clipshare:not([hidden])', { timeout: 60000 });
      assert.match(await page.textContent('#clipsaid'), /^The clip is ready: zuv-000001-0001[0-9]{2}\.webm/);
      await page.tap('#clipshare');
      await page.waitForFunction(() => window.shared);
      const [shared] = await page.evaluate(() => window.shared);
      assert.match(shared.name, /^zuv-000001-0001[0-9]{2}\.webm$/);
      assert.equal(shared.type, 'video/webm');
      assert.ok(shared.size > 1000);
      assert.match(await page.textContent('#clipsaid'), /^Shared zuv-/);
    } finally {
      await browser.close();
    }
  });
});
