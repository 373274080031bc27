// The page where viewers open it: in Chromium, Firefox and WebKitGTK (the engine of every iPhone
// browser), each with a sound device as a viewer's machine has one (a PulseAudio null sink) and
// without, started by real clicks and keys with no autoplay flags. In each: the golden headless
// run, a live run that sounds and whose live region says its scene, captions and goodbye, a seek
// and a link at the page's own latency landing on the native frames, the single offline file
// from file://, a player mounted on a page of another origin, axe-core; and the start without
// sound where none can be had. A console warning fails a test as
// an error does, unless the test names it.
//   node --test web/test/engines.test.mjs   (after scripts/web.sh --no-serve; WEB_BUILD_DIR as
//   there; ZUV_ENGINES=firefox,webkit for some of them)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

import { kEngines, launchEngine, pageWithCollector } from './engines/engines.mjs';
import { silentEnv, startSoundServer } from './engines/sound.mjs';
import { frameHash, headlessRunInPage } from './golden.mjs';
import { serve } from '../serve.mjs';
import { savedRunText } from '../moment.js';
import { narrationOf } from '../narration.js';
import { kMomentKind } from '../tables.js';
import { here, root, build, site, nativeProgram, nativeData } from './site.mjs';

const output = path.join(build, 'test-output');
const engines = (process.env.ZUV_ENGINES || kEngines.join(',')).split(',');

const goldenLines = fs.readFileSync(path.join(root, 'tests', 'golden', 'intro.hashes'), 'utf8').trim().split('\n');
const goldenFrames = goldenLines.filter((l) => !l.startsWith('audio ')).map((l) => l.split(' '));
const goldenAudio = goldenLines.find((l) => l.startsWith('audio ')).split(' ')[1];
const goldenKeys = '3378:Enter,6077:Enter';  // the golden run's automatic keys, as a script

// What each engine does without any sound device: Chromium plays into its own fake output and
// WebKitGTK into GStreamer's, both with a clock that runs; Firefox's AudioContext never starts.
const kWithoutDevice = { chromium: 'on', firefox: 'none', webkit: 'on' };

// The native program's screen at `retrace` of the saved run {seed, latency, keys}: its hash.
async function nativeFrame(work, run, retrace) {
  const keysFile = path.join(work, `run-${run.latency}.keys`);
  const shot = path.join(work, `native-${run.latency}-${retrace}.png`);
  fs.writeFileSync(keysFile, savedRunText(run));
  execFileSync(nativeProgram, ['--headless', '--data', nativeData, '--keys', `@${keysFile}`,
                               '--screenshot', `${retrace}:${shot}`], { stdio: 'ignore' });
  return frameHash(fs.readFileSync(shot), (bytes) => zlib.inflateSync(bytes));
}

// In the page: the screen shown, as Screenshot saves it, hashed as the golden frames are.
async function shownInPage() {
  const { frameHash: hash, inflateInPage } = await import('/test/golden.mjs');
  const shot = zuv.screenshot();
  return { retrace: shot.retrace, hash: await hash(shot.raw, inflateInPage) };
}

// In the page: what the player's speaker has played, whether the page sounds, and the latency
// its link says. `player`: the global that holds a mounted player (the page's own by default).
async function heardInPage(player) {
  const p = player ? globalThis[player] : zuv;
  return { sound: p.state.sound, status: document.querySelector('#status, .zuv-status').textContent,
           context: p.speaker ? p.speaker.context.state : null,
           stats: p.speaker ? await p.speaker.stats() : null, times: p.state.times,
           latency: Number(new URL(p.link()).searchParams.get('latency')) };
}

describe('in three engines', { concurrency: true }, () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-engines-'));
  let sound, siteServer, hostServer, siteUrl, hostUrl, singleUrl;
  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    // The site as served, its page with the console's collector; one without the worklet.
    const copy = (name, change) => {
      const folder = path.join(work, name);
      fs.cpSync(site, folder, { recursive: true });
      const index = path.join(folder, 'index.html');
      fs.writeFileSync(index, pageWithCollector(fs.readFileSync(index, 'utf8')));
      change(folder);
      return folder;
    };
    const served = copy('site', () => {});
    const noWorklet = copy('noworklet', (folder) => fs.rmSync(path.join(folder, 'audio.js')));
    siteServer = await serve([['/', served], ['/noworklet/', noWorklet], ['/test/', here],
                              ['/axe/', path.join(root, 'web', 'node_modules', 'axe-core')]], { cors: true });
    siteUrl = `http://127.0.0.1:${siteServer.address().port}/`;
    // A page of another origin that mounts a player of the site.
    const hosts = path.join(work, 'hosts');
    fs.mkdirSync(hosts);
    fs.writeFileSync(path.join(hosts, 'mount.html'), pageWithCollector(`<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>host</title><link rel="icon" href="data:,"></head>
<body><main><h1>A host</h1><div id="box" style="width: 640px; height: 480px"></div></main>
<script type="module">
  import { zuv } from '${siteUrl}zuv.js';
  window.player = zuv.mount(document.getElementById('box'), { seed: 5 });
</script></body></html>
`));
    hostServer = await serve([['/', hosts]]);
    hostUrl = `http://127.0.0.1:${hostServer.address().port}/`;
    // The single offline file, as the release makes it, with the collector.
    const single = path.join(work, 'zuv-intro.html');
    execFileSync(process.execPath, [path.join(root, 'packaging', 'web', 'single.mjs'), site, single, 'test'],
                 { stdio: 'inherit' });
    fs.writeFileSync(single, pageWithCollector(fs.readFileSync(single, 'utf8')));
    singleUrl = pathToFileURL(single).href;
    sound = await startSoundServer();
  });
  after(() => {
    siteServer?.close();
    hostServer?.close();
    sound?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  });

  // The console's messages, less those the test names as expected (each a pattern).
  async function assertQuiet(browser, expected = []) {
    const said = (await browser.messages()).filter((m) => !expected.some((e) => e.test(m.text)));
    assert.deepEqual(said, [], `${browser.name} said on its console`);
  }

  // Opens `url` and waits for the page's prompt.
  async function openAtPrompt(browser, url) {
    await browser.goto(url);
    await browser.waitFor(() => globalThis.zuv && zuv.state && zuv.state.phase === 'ready');
  }

  // axe-core's violations on the page as it is now.
  async function axeViolations(browser) {
    return browser.evaluate(async (from) => {
      if (!globalThis.axe) {
        await new Promise((resolve, reject) => {
          const script = document.createElement('script');
          script.src = from;
          script.onload = resolve;
          script.onerror = reject;
          document.head.append(script);
        });
      }
      return (await axe.run(document)).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    }, `${siteUrl}axe/axe.min.js`);
  }

  for (const name of engines) {
    describe(name, { concurrency: false }, () => {
      let browser;
      before(async () => {
        browser = await launchEngine(name, { env: sound.env });
        console.log(`${name}: ${browser.version}`);
      });
      after(async () => browser?.close());

      test('the golden headless run: its frames and sound are the native program\'s', async () => {
        await openAtPrompt(browser, siteUrl);
        const run = await browser.evaluate(headlessRunInPage, { seed: 1996, keys: 'auto', audio: true,
                                                                shots: goldenFrames.map(([n]) => Number(n)) });
        assert.equal(run.status, 0);
        assert.deepEqual(Object.entries(run.shots), goldenFrames);
        assert.equal(run.wav, goldenAudio);
        await assertQuiet(browser);
      });

      test('a real click starts the live page, and it sounds; a real key starts it too, and its live region says the run', async () => {
        await openAtPrompt(browser, `${siteUrl}?seed=7`);
        await browser.click('#stage');
        await browser.waitFor(() => zuv.state.width === 320 && zuv.state.retrace > 150);
        const heard = await browser.evaluate(heardInPage);
        assert.deepEqual([heard.sound, heard.status, heard.context], ['on', '', 'running'], JSON.stringify(heard));
        assert.ok(heard.stats.played > 24000 && heard.stats.peak > 0.05, JSON.stringify(heard.stats));
        await browser.screenshot(path.join(output, `${name}-scene-one.png`));
        await assertQuiet(browser);

        await openAtPrompt(browser, `${siteUrl}?seed=7&keys=200:Esc`);
        await browser.key('Enter');
        await browser.waitFor(() => zuv.state.phase === 'ended', [], 30000);
        const ended = await browser.evaluate(() => ({
          status: zuv.state.status, console: zuv.state.console,
          said: [...document.getElementById('narration').children].map((line) => line.textContent),
        }));
        assert.equal(ended.status, 0);
        // The live region said scene one, its two captions, and the goodbye's lines.
        const lines = ended.console.split('\r\n').filter((line) => line !== '');
        assert.equal(ended.said.length, 1 + 2 + lines.length, ended.said.join(' | '));
        assert.equal(ended.said[0], narrationOf({ kind: kMomentKind.tune, a: 0 }));
        assert.deepEqual(ended.said.slice(3), lines);
        await assertQuiet(browser);
      });

      test('a seek lands on the native frame at the page\'s own latency, and the link to it opens on it', async () => {
        await openAtPrompt(browser, `${siteUrl}?seed=1996&keys=${goldenKeys}`);
        await browser.click('#stage');
        await browser.waitFor(() => zuv.state.width === 320 && zuv.state.retrace > 100);
        const landed = await browser.evaluate(async () => {
          zuv.pause();
          const at = await zuv.seek(1200);
          while (zuv.state.retrace !== at) await new Promise((go) => requestAnimationFrame(go));
          return { at, link: zuv.link() };
        });
        assert.equal(landed.at, 1200);
        const query = new URL(landed.link).searchParams;
        const latency = Number(query.get('latency'));
        assert.ok(latency > 4096, `the page's latency: ${latency}`);
        const expected = await nativeFrame(work, { seed: 1996, latency, keys: goldenKeys }, 1200);
        assert.deepEqual(await browser.evaluate(shownInPage), { retrace: 1200, hash: expected });
        await assertQuiet(browser);

        await browser.goto(`${siteUrl}${new URL(landed.link).search}`);
        await browser.waitFor(() => globalThis.zuv && zuv.state && zuv.state.retrace === 1200 && zuv.state.paused);
        assert.deepEqual(await browser.evaluate(shownInPage), { retrace: 1200, hash: expected });
        await assertQuiet(browser);
      });

      test('the single offline file from file:// starts on a click, and it sounds', async () => {
        await openAtPrompt(browser, singleUrl);
        await browser.click('#stage');
        await browser.waitFor(() => zuv.state.width === 320 && zuv.state.retrace > 150);
        const heard = await browser.evaluate(heardInPage);
        assert.deepEqual([heard.sound, heard.status], ['on', ''], JSON.stringify(heard));
        assert.ok(heard.stats.played > 24000 && heard.stats.peak > 0.05, JSON.stringify(heard.stats));
        assert.ok(heard.latency > 4096, `latency ${heard.latency}`);
        await assertQuiet(browser);
      });

      test('a player mounted on a page of another origin plays, and it sounds', async () => {
        await browser.goto(`${hostUrl}mount.html`);
        await browser.waitFor(() => globalThis.player && player.state.phase === 'ready');
        await browser.click('.zuv-stage');
        await browser.waitFor(() => player.state.width === 320 && player.state.retrace > 150);
        const heard = await browser.evaluate(heardInPage, 'player');
        assert.equal(heard.sound, 'on', JSON.stringify(heard));
        assert.ok(heard.stats.played > 0, JSON.stringify(heard.stats));
        await assertQuiet(browser);
      });

      test('axe-core finds no violation at the prompt and playing', async () => {
        await openAtPrompt(browser, `${siteUrl}?seed=7`);
        assert.deepEqual(await axeViolations(browser), []);
        await browser.click('#stage');
        await browser.waitFor(() => zuv.state.width === 320 && zuv.state.retrace > 50);
        assert.deepEqual(await axeViolations(browser), []);
        await assertQuiet(browser);
      });

      test('where no sound can be had, the run starts at once, says "no sound here", and its link says latency 0', async () => {
        // A worklet that is not there: every engine refuses it.
        await openAtPrompt(browser, `${siteUrl}noworklet/?seed=7`);
        const cases = [[browser, 'none']];
        // No sound device at all: what the engine does then.
        const silent = silentEnv();
        const deviceless = await launchEngine(name, { env: silent.env });
        try {
          await openAtPrompt(deviceless, `${siteUrl}?seed=7`);
          cases.push([deviceless, kWithoutDevice[name]]);
          for (const [b, expected] of cases) {
            await b.click('#stage');
            await b.waitFor(() => zuv.state.width === 320 && zuv.state.retrace > 150);
            const seen = await b.evaluate(heardInPage);
            const where = `${name} ${cases.indexOf(cases.find((c) => c[0] === b))}: ${JSON.stringify(seen)}`;
            assert.equal(seen.sound, expected, where);
            // The start waits on the speaker a second at most.
            assert.ok(seen.times.firstRetrace - seen.times.start < 1500, where);
            if (expected === 'none') {
              assert.deepEqual([seen.status, seen.latency, seen.stats], ['no sound here', 0, null], where);
            } else {
              assert.ok(seen.stats.played > 0 && seen.latency > 4096, where);
            }
            await assertQuiet(b, [/audio\.js/, /404/]);
          }
        } finally {
          await deviceless.close();
          silent.stop();
        }
      });
    });
  }
});
