// The page's time in the viewer's hands: seeking a live run lands on the golden run's frames (also
// back across the scene change), a live run with real keys recorded while watched replays
// exactly and its link opens on the same frame, paused; links with 50 keys and with ?t=m:ss.cc;
// Screenshot of a paused frame; the timeline's marks, keys and clicks.
//   node --test web/test/time.test.mjs   (after scripts/web.sh --no-serve; WEB_BUILD_DIR as there)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { failsTest, launch, openPage as openPageAt } from './browser.mjs';
import { frameHash } from './golden.mjs';
import { nativeRecording } from './native.mjs';
import { serve } from '../serve.mjs';
import { momentLink, parseSavedRun, savedRunText, scriptKeys, whenText } from '../moment.js';
import { kMomentKind } from '../tables.js';
import { timelineMarks } from '../timeline.js';
import { here, root, site, nativeProgram, nativeData } from './site.mjs';

const inflate = (bytes) => zlib.inflateSync(bytes);

// The golden run (tests/golden/): seed 1996, the automatic keys as the run pressed them, no sound
// latency (headless): its frames' hashes by retrace.
const goldenHashes = new Map(fs.readFileSync(path.join(root, 'tests', 'golden', 'intro.hashes'), 'utf8')
  .trim().split('\n').map((line) => line.split(' ')).filter(([what]) => what !== 'audio')
  .map(([n, hash]) => [Number(n), hash]));
const goldenQuery = '?seed=1996&keys=3378:Enter,6077:Enter&latency=0';

// 50 keys, some with '+' in their names (a query's space unless escaped), at retraces 90-384.
const fiftyKeys = Array.from({ length: 50 }, (_, k) =>
  `${90 + 6 * k}:${['a', 'b', 'Alt+x', 'Shift+F1', 'Space', 'z', 'Tab', '7'][k % 8]}`).join(',');

test('moments: m:ss.cc, the saved form, links that keep 50 keys, the timeline\'s marks', () => {
  for (const [retrace, text] of [[0, '0:00.00'], [1, '0:00.01'], [70, '0:00.99'], [1200, '0:17.12'],
                                 [3472, '0:49.53'], [4206, '1:00.01'], [420516, '100:00.00']]) {
    assert.equal(whenText(retrace), text, `retrace ${retrace}`);
  }
  const run = { seed: 4294967295, latency: 8192, keys: fiftyKeys };
  assert.deepEqual(parseSavedRun(savedRunText(run)), run);
  assert.equal(parseSavedRun('zuv-keys 2\nseed 1\nlatency 0\nkeys \n'), null);
  const link = momentLink('http://example.org/zuv/?headless=1#x', { ...run, t: 220 });
  const query = new URL(link).searchParams;
  assert.deepEqual([...query.keys()], ['seed', 'keys', 'latency', 't']);
  assert.equal(query.get('keys'), fiftyKeys);
  assert.equal(scriptKeys(query.get('keys')).length, 50);
  assert.ok(link.startsWith('http://example.org/zuv/?seed=4294967295&keys=90:a,96:b,102:Alt%2Bx,'), link);

  // The golden run's events: scene one's captions end with its tune.
  const marks = timelineMarks([
    { kind: kMomentKind.graphics, retrace: 45 }, { kind: kMomentKind.tune, retrace: 78, a: 0 },
    { kind: kMomentKind.captions, retrace: 79, a: 100, b: 33 }, { kind: kMomentKind.stop, retrace: 3442 },
    { kind: kMomentKind.tune, retrace: 3472, a: 1 }, { kind: kMomentKind.stop, retrace: 6141 },
    { kind: kMomentKind.text, retrace: 6141 }, { kind: kMomentKind.end, retrace: 6229 }]);
  assert.deepEqual(marks.filter((m) => m.kind !== 'caption').map((m) => [m.retrace, m.label]),
                   [[78, 'Scene one'], [3472, 'Scene two'], [6141, 'Goodbye'], [6229, 'The end']]);
  const captions = marks.filter((m) => m.kind === 'caption').map((m) => m.retrace);
  assert.deepEqual([captions.length, captions[0], captions[32]], [33, 79, 3279]);
  // Cut short by a key: the captions after the stop are not shown.
  assert.equal(timelineMarks([{ kind: kMomentKind.captions, retrace: 79, a: 100, b: 33 },
                              { kind: kMomentKind.stop, retrace: 300 }]).length, 3);
});

// What of a timeline (`selector`) lies beside its box or over its time label, and how much wider
// than its window its page has grown: nothing is wanted. Run in the page.
function timelineSpill(selector) {
  const timeline = document.querySelector(selector);
  const box = timeline.getBoundingClientRect();
  const label = timeline.querySelector('.when').getBoundingClientRect();
  const out = [];
  for (const part of timeline.querySelectorAll('.track *')) {
    const r = part.getBoundingClientRect();
    if (r.left < box.left - 0.5 || r.right > Math.min(box.right, label.left) + 0.5) {
      out.push(`${part.className} at ${Math.round(r.left)}-${Math.round(r.right)}`);
    }
  }
  const wider = document.documentElement.scrollWidth - innerWidth;
  if (wider > 0) out.push(`the page ${wider} px wider than its window`);
  return out;
}

describe('the page\'s time in headless Chromium', () => {
  // A host's page with a narrow element for a player.
  const hosts = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-host-'));
  fs.writeFileSync(path.join(hosts, 'narrow.html'), `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>host</title><link rel="icon" href="data:,"></head><body><p>The host's own text.</p>
<div id="narrow" style="width: 240px; height: 320px"></div>
<script type="module">import { zuv } from '/zuv.js'; window.zuv = zuv;</script></body></html>`);
  let server, browser, url;
  before(async () => {
    server = await serve([['/', site], ['/test/', here], ['/host/', hosts]]);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    server?.close();
    fs.rmSync(hosts, { recursive: true, force: true });
  });

  const openPage = (query) => openPageAt(browser.context, url + query);

  // The golden run started on its page, past retrace 100; `paused` then.
  async function openGolden({ paused = true } = {}) {
    const opened = await openPage(goldenQuery);
    await opened.page.waitForFunction(() => zuv.state.phase === 'ready');
    await opened.page.click('#start');
    await opened.page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 100);
    if (paused) await opened.page.evaluate(() => zuv.pause());
    return opened;
  }

  // The screen shown, as Screenshot saves it: {retrace, hash} (hashed as the golden frames are).
  async function shown(page) {
    const shot = await page.evaluate(() => {
      const s = zuv.screenshot();
      return s && { retrace: s.retrace, raw: [...s.raw] };
    });
    return { retrace: shot.retrace, hash: await frameHash(Uint8Array.from(shot.raw), inflate) };
  }

  // The Play box of a moment, against the picture: its text and the Pause button's, the share
  // of the picture it covers, where its right and top edges fall across the picture (0 to 1:
  // left to right, top to bottom).
  function playBox(page) {
    return page.evaluate(() => {
      const box = document.getElementById('start').getBoundingClientRect();
      const picture = document.getElementById('screen').getBoundingClientRect();
      const across = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
        Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
      return { text: document.getElementById('start').textContent,
               pause: document.getElementById('pause').textContent,
               covered: across(box, picture) / (picture.width * picture.height),
               right: (box.right - picture.left) / picture.width,
               top: (box.top - picture.top) / picture.height };
    });
  }

  // Seeks and waits until the target's screen is drawn: the retrace landed on.
  async function seek(page, retrace) {
    return page.evaluate(async (r) => {
      const landed = await zuv.seek(r);
      while (zuv.state.retrace !== landed) await new Promise((go) => requestAnimationFrame(go));
      return landed;
    }, retrace);
  }

  test('seeks forward and back land on the golden run\'s frames, paused; the timeline seeks by keys, clicks and drags', async () => {
    const { page, errors } = await openGolden();
    // Back and forth, across the scene change at 3472 both ways.
    for (const target of [1200, 3480, 3400, 500, 5700, 3460, 20, 6100]) {
      assert.equal(await seek(page, target), target);
      const screen = await shown(page);
      assert.deepEqual(screen, { retrace: target, hash: goldenHashes.get(target) }, `seek to ${target}`);
      assert.equal(await page.evaluate(() => zuv.state.paused), true);
    }
    // The Screenshot button on the paused frame saves that frame.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    assert.equal(download.suggestedFilename(), 'zuv-006100.png');
    assert.equal(await frameHash(fs.readFileSync(await download.path()), inflate), goldenHashes.get(6100));

    const timeline = await page.evaluate(() => {
      const t = document.getElementById('timeline');
      return { marks: t.dataset.marks.split(' '), when: t.querySelector('.when').textContent,
               keys: t.querySelectorAll('.mark.key').length, max: Number(t.getAttribute('aria-valuemax')) };
    });
    assert.ok(['scene:78', 'caption:79', 'caption:3279', 'scene:3472'].every((m) => timeline.marks.includes(m)),
              timeline.marks.join(' '));
    assert.ok(!timeline.marks.includes('caption:3379'));
    assert.equal(timeline.when, `${whenText(6100)} · 6100`);
    assert.equal(timeline.keys, 2);
    assert.equal(timeline.max, 6100);

    // Its keys while it has the focus: Shift a second back, Ctrl five, one retrace, PageDown five
    // back and PageUp five on (as on any slider), Home; Esc gives the keys back to the screen.
    await page.focus('#timeline');
    for (const [key, to] of [['Shift+ArrowLeft', 6030], ['Control+ArrowLeft', 5680], ['ArrowRight', 5681],
                             ['PageDown', 5331], ['PageUp', 5681], ['Home', 1]]) {
      await page.keyboard.press(key);
      await page.waitForFunction((r) => zuv.state.retrace === r && !zuv.state.seeking, to);
    }
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'stage');
    // A click halfway along the track.
    const box = await page.locator('#timeline .track').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => zuv.state.retrace > 1 && !zuv.state.seeking);
    const half = await page.evaluate(() => zuv.state.retrace);
    assert.ok(Math.abs(half - 3050) <= 6100 / box.width + 1, `${half}`);
    assert.equal((await shown(page)).retrace, half);
    // A drag from a quarter to three quarters: the seeks a drag asks for give way to each other,
    // and the last one lands.
    await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 10; ++step) {
      await page.mouse.move(box.x + box.width * (0.25 + step * 0.05), box.y + box.height / 2);
    }
    await page.mouse.up();
    await page.waitForFunction(() => !zuv.state.seeking);
    const dragged = await page.evaluate(() => zuv.state.retrace);
    assert.ok(Math.abs(dragged - 4575) <= 6100 / box.width + 1, `${dragged}`);
    assert.equal((await shown(page)).retrace, dragged);

    // Playing again: the sound goes on from the seek's moment.
    await page.evaluate(() => zuv.resume());
    await page.waitForFunction((r) => zuv.state.retrace > r + 20, half);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a live run with real keys, recorded while watched, replays exactly; its link opens on the same frame, paused', async () => {
    const { page, errors } = await openPage('');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    const ended = page.evaluate(async () => {
      const r = await zuv.run({ seed: 7, keys: '', trace: false,
                                args: ['--record', '/out/rec/', '--save-keys', '/out/run.keys'] });
      const files = [];
      for (const name of r.files('rec')) {
        const digest = await crypto.subtle.digest('SHA-256', r.file(`rec/${name}`));
        files.push([name, [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('')]);
      }
      return { status: r.status, saved: new TextDecoder().decode(r.file('run.keys')), files };
    });
    const scenes = () => document.getElementById('timeline').dataset.marks.split(' ')
      .filter((m) => m.startsWith('scene:')).map((m) => Number(m.slice(6)));
    await page.waitForFunction(() => zuv.state.retrace > 150);
    await page.keyboard.press('x');
    await page.waitForFunction(`(${scenes})().length >= 2 && zuv.state.retrace > (${scenes})()[1] + 40`);
    await page.evaluate(() => zuv.pause());
    const link = await page.evaluate(() => zuv.link());
    await page.evaluate(() => zuv.resume());
    await page.keyboard.press('Shift+Period');
    const live = await ended;
    assert.equal(live.status, 0);
    const saved = parseSavedRun(live.saved);
    assert.equal(saved.seed, 7);
    assert.ok(saved.latency > 4096, `latency ${saved.latency}`);
    assert.equal(scriptKeys(saved.keys).length, 2);
    assert.match(saved.keys, /^[0-9]+:x,/);

    // The saved run replayed by the native program: every screen and the sound, byte for byte.
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-replay-'));
    try {
      fs.writeFileSync(path.join(work, 'run.keys'), live.saved);
      const native = nativeRecording(nativeProgram, nativeData, path.join(work, 'rec'),
                                     ['--keys', `@${work}/run.keys`]);
      assert.ok(native.length > 300, `${native.length} files`);
      assert.deepEqual(live.files, native);

      // The link: the seed, the keys so far, the latency, the retrace shown.
      const query = new URL(link).searchParams;
      const t = Number(query.get('t'));
      assert.deepEqual([query.get('seed'), query.get('latency'), query.get('keys')],
                       ['7', String(saved.latency), saved.keys.split(',')[0]]);
      const opened = await openPage(new URL(link).search);
      await opened.page.waitForFunction((r) => zuv.state.retrace === r && zuv.state.paused, t);
      // Play, by the picture's corner or under it: the frame reads; the button says Play too.
      for (const [width, height] of [[800, 600], [500, 900]]) {
        await opened.page.setViewportSize({ width, height });
        await opened.page.waitForTimeout(150);
        const play = await playBox(opened.page);
        const where = `${width}x${height}: ${JSON.stringify(play)}`;
        assert.deepEqual([play.text, play.pause], ['Play', 'Play'], where);
        assert.ok(play.covered < 0.01 && play.right <= 0.25 && play.top >= 0.75, where);
      }
      const frame = await frameHash(fs.readFileSync(path.join(work, 'rec', `${String(t).padStart(6, '0')}.png`)), inflate);
      assert.deepEqual(await shown(opened.page), { retrace: t, hash: frame });
      // Play: the speaker starts with the replay's last sound, in time (none of it late).
      const before = await opened.page.evaluate(() => zuv.speaker.stats());
      await opened.page.click('#start');
      await opened.page.waitForFunction((r) => zuv.state.retrace > r + 50 && !zuv.state.paused, t);
      const heard = await opened.page.evaluate(() => zuv.speaker.stats());
      assert.ok(heard.played - before.played > 0.5 * 48000, `${heard.played - before.played} frames played`);
      assert.equal(heard.late, before.late);
      assert.deepEqual(opened.errors, []);
      await opened.page.close();
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a player built into another element (zuv.mount) has its own timeline, seeks and links', async () => {
    const { page, errors } = await openPage('');
    await page.evaluate(() => {
      const box = document.createElement('div');
      box.style.cssText = 'position: fixed; left: 0; top: 0; width: 400px; height: 380px; z-index: 9';
      document.body.appendChild(box);
      window.mounted = zuv.mount(box, { seed: 1996, keys: '3378:Enter,6077:Enter', latency: 0 });
    });
    await page.waitForFunction(() => mounted.state.phase === 'ready');
    await page.click('.zuv-stage');
    await page.waitForFunction(() => mounted.state.phase === 'running' && mounted.state.retrace > 50);
    const result = await page.evaluate(async () => {
      mounted.pause();
      const landed = await mounted.seek(1200);
      while (mounted.state.retrace !== landed) await new Promise((go) => requestAnimationFrame(go));
      const s = mounted.screenshot();
      return { landed, raw: [...s.raw], link: mounted.link(),
               marks: mounted.element.querySelector('.zuv-timeline').dataset.marks };
    });
    assert.equal(result.landed, 1200);
    assert.equal(await frameHash(Uint8Array.from(result.raw), inflate), goldenHashes.get(1200));
    assert.ok(result.marks.includes('scene:78'), result.marks);
    // Its link leads to the site's own page.
    assert.equal(result.link, `${url}index.html${goldenQuery}&t=1200`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('right after a seek the state, the link and the screen are the landing\'s', async () => {
    const { page, errors } = await openGolden();
    for (const target of [700, 2000, 350, 4000, 701, 6000, 20, 3000]) {
      const now = await page.evaluate(async (r) => {
        const landed = await zuv.seek(r);
        return [landed, zuv.state.retrace, Number(new URL(zuv.link()).searchParams.get('t')),
                zuv.screenshot().retrace];
      }, target);
      assert.deepEqual(now, [target, target, target, target]);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('moments past the last are refused in words; a far seek answers and gives way; one past the end stands there', async () => {
    const past = 'lies past the last moment a run can name, 1440:00.00 (retrace 6055431): a day of machine time';
    for (const t of ['5000000:00', '9999999:59.99', '18446744074', '6055432', '1440:00.01']) {
      const { page, errors } = await openPage(`?seed=1&keys=&t=${t}`);
      await page.waitForFunction(() => zuv.state.phase === 'failed', null, { timeout: 5000 });
      assert.equal(await page.locator('#start').textContent(), `t=${t} ${past}`);
      assert.deepEqual(errors, []);
      await page.close();
    }
    // A day into a run that never ends (no keys: scene one loops): the page answers and says where
    // it goes; a seek past the last is refused, and the next one takes its place.
    const { page, errors } = await openPage('?seed=1&keys=&t=1440:00');
    await page.waitForFunction(() => zuv.state.seeking && /^Seeking 1440:00\.00 \(at /.test(
      document.getElementById('start').textContent), null, { timeout: 5000 });
    const given = await page.evaluate(async () => {
      const far = await zuv.seek(1e12).then((r) => r, (error) => error.message);
      const landed = await zuv.seek(100);
      return { far, landed, now: [zuv.state.retrace, zuv.state.paused, zuv.state.seeking],
               start: document.getElementById('start').textContent,
               status: document.getElementById('status').textContent };
    });
    assert.deepEqual(given, { far: `a seek to 1000000000000 ${past}`, landed: 100, now: [100, true, false],
                              start: 'Play', status: '' });
    assert.deepEqual(errors, []);
    await page.close();

    // Past the end of a run that ends: the end screen, and said; seeks go on from there.
    const ends = await openGolden({ paused: false });
    const end = await ends.page.evaluate(async () => {
      const landed = await zuv.seek(100000);
      return { landed, now: [zuv.state.retrace, zuv.state.phase, zuv.screenshot().retrace],
               t: new URL(zuv.link()).searchParams.get('t'),
               status: document.getElementById('status').textContent };
    });
    assert.deepEqual(end, { landed: 6230, now: [6230, 'ended', 6230], t: '6229',
                            status: 'The run ends at 1:28.87, before 23:46.81 (retrace 100000) · Exit status 0' });
    assert.equal(await seek(ends.page, 1200), 1200);
    assert.deepEqual(await shown(ends.page), { retrace: 1200, hash: goldenHashes.get(1200) });
    // The program says it on its standard error too (a console warning), as expected.
    assert.deepEqual(ends.errors.filter((e) => !e.endsWith('): it stands at its end')), []);
    await ends.page.close();
  });

  test('without its sound (the sound\'s code cannot load, as from a file), a seek after the end lands', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (failsTest(message)) errors.push(message.text()); });
    // As from file://, where the worklet's module cannot load from a blob: URL.
    await page.addInitScript(() => {
      AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('Failed to load worklet module script'));
    });
    await page.goto(`${url}?seed=1996&keys=40:Enter,200:Enter&latency=0`);
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 20000 });
    assert.equal(await seek(page, 150), 150);
    assert.equal(await page.evaluate(() => zuv.state.paused), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the timeline stays in its box at every size and in a narrow player: captions still to come wait for it', async () => {
    // No keys: the length shown is the run so far, while scene one's captions come every 100
    // retraces for as long as it lasts.
    const { page, errors } = await openPage('?seed=7&t=300');
    await page.waitForFunction(() => zuv.state.retrace === 300 && !zuv.state.seeking);
    const captions = () => page.evaluate(() => document.getElementById('timeline').dataset.marks
      .split(' ').filter((m) => m.startsWith('caption:')).map((m) => Number(m.slice(8))));
    assert.deepEqual(await captions(), [79, 179, 279]);
    for (const [width, height] of [[1280, 720], [800, 600], [360, 640], [640, 360]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(100);
      assert.deepEqual(await page.evaluate(timelineSpill, '#timeline'), [], `${width}x${height}`);
    }
    // Further on, the captions it has reached are there.
    assert.equal(await seek(page, 760), 760);
    assert.deepEqual(await captions(), [79, 179, 279, 379, 479, 579, 679]);
    assert.deepEqual(await page.evaluate(timelineSpill, '#timeline'), []);
    assert.deepEqual(errors, []);
    await page.close();

    // A player in a host's element 240 px wide: the host's page stays as wide as its window.
    const host = await browser.context.newPage();
    await host.goto(`${url}host/narrow.html`);
    await host.waitForFunction(() => window.zuv);
    await host.evaluate(() => { window.mounted = zuv.mount(document.getElementById('narrow'), { seed: 7, startAt: 300 }); });
    await host.waitForFunction(() => mounted.state.retrace === 300 && !mounted.state.seeking);
    assert.deepEqual(await host.evaluate(timelineSpill, '.zuv-timeline'), []);
    assert.ok((await host.evaluate(() => document.querySelector('.zuv-timeline').dataset.marks)).includes('caption:279'));
    await host.close();
  });

  test('links: 50 keys, and ?t= as m:ss.cc', async () => {
    // The 50 keys' link opens on the screen a headless run of the same keys shows there.
    const link = momentLink(url, { seed: 42, latency: 8192, keys: fiftyKeys, t: 220 });
    const { page, errors } = await openPage(new URL(link).search);
    await page.waitForFunction(() => zuv.state.retrace === 220 && zuv.state.paused);
    const expected = await page.evaluate(async (keys) => {
      const { frameHash: hash } = await import('/test/golden.mjs');
      const inflateIn = async (bytes) => new Uint8Array(await new Response(
        new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
      const r = await zuv.run({ headless: true, seed: 42, latency: 8192, keys, shots: [220] });
      return hash(r.shots[220], inflateIn);
    }, fiftyKeys);
    assert.deepEqual(await shown(page), { retrace: 220, hash: expected });
    // Its own link holds the 50 keys again (as the keyboard names them: Alt+x is Alt+KeyX).
    const again = new URL(await page.evaluate(() => zuv.link())).searchParams;
    assert.deepEqual(scriptKeys(again.get('keys')).map((k) => k.retrace),
                     scriptKeys(fiftyKeys).map((k) => k.retrace));
    assert.deepEqual([again.get('seed'), again.get('latency'), again.get('t')], ['42', '8192', '220']);

    // Played to its end (retrace 337), then sought back: the same run again, paused at 220.
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.phase === 'ended');
    assert.equal(new URL(await page.evaluate(() => zuv.link())).searchParams.get('t'), '337');
    assert.equal(await seek(page, 220), 220);
    assert.deepEqual(await shown(page), { retrace: 220, hash: expected });
    assert.equal(await page.evaluate(() => zuv.state.paused), true);
    assert.ok((await page.evaluate(() => document.getElementById('timeline').dataset.marks)).includes('end:337'));
    assert.deepEqual(errors, []);
    await page.close();

    // 0:17.12 is retrace 1200's time: the golden frame there.
    const timed = await openPage(`${goldenQuery}&t=0:17.12`);
    await timed.page.waitForFunction(() => zuv.state.retrace === 1200 && zuv.state.paused);
    assert.deepEqual(await shown(timed.page), { retrace: 1200, hash: goldenHashes.get(1200) });
    assert.deepEqual(timed.errors, []);
    await timed.page.close();
  });
});
