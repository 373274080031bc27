// What the page's live region says of a live run, read through a whole run: each scene as it
// starts, every caption's words once as its wipe begins (against the run's own moments), the
// goodbye's lines (against its console); nothing while paused, nothing of what a seek's replay
// passes; muted or not. A mounted player's region is its own; a headless run says nothing.
//   node --test web/test/narration.test.mjs   (after scripts/web.sh --no-serve; WEB_BUILD_DIR as there)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, openPage as openPageAt } from './browser.mjs';
import { serve } from '../serve.mjs';
import { narrationOf } from '../narration.js';
import { kMomentKind } from '../tables.js';
import { site } from './site.mjs';

// Scene one ends with a key in its seventh caption, scene two with Esc: about 14 s live.
const kKeys = '700:Enter,1000:Esc';

// Keeps every text added to the live region `selector` with the state then of the player
// `stateName` names (zuv's, or a mounted one's: window[stateName]), in window.heard. Run in the
// page.
function listen([selector, stateName]) {
  window.heard = [];
  const state = () => (stateName === 'zuv' ? zuv.state : window[stateName].state);
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        const { retrace, paused, seeking } = state();
        window.heard.push({ text: node.textContent, retrace, paused, seeking: Boolean(seeking) });
      }
    }
  }).observe(document.querySelector(selector), { childList: true, subtree: true, characterData: true });
}

// What the region says of the moments `moments` that fall after retrace `from` up to `to`.
const saidOf = (moments, from, to = Infinity) => moments
  .filter((m) => m.retrace > from && m.retrace <= to).map(narrationOf).filter((words) => words !== null);

describe('the live region in headless Chromium', () => {
  let server, browser, url;
  before(async () => {
    server = await serve([['/', site]]);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  const openPage = (query) => openPageAt(browser.context, url + query);

  test('a muted live run: the scenes, each caption once as its wipe begins, the goodbye; silent paused and seeking', async () => {
    const { page, errors } = await openPage(`?seed=1996&keys=${kKeys}`);
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    const region = await page.evaluate(() => {
      const r = document.getElementById('narration');
      const box = r.getBoundingClientRect();
      return { role: r.getAttribute('role'), live: r.getAttribute('aria-live'), width: box.width,
               height: box.height, text: r.textContent };
    });
    assert.deepEqual(region, { role: 'log', live: 'polite', width: 1, height: 1, text: '' });
    await page.evaluate(listen, ['#narration', 'zuv']);
    await page.click('#mute');
    await page.click('#start');

    // Paused between two captions: nothing is said, however long.
    await page.waitForFunction(() => zuv.state.retrace > 300);
    const pausedAt = await page.evaluate(async () => {
      zuv.pause();
      await new Promise((go) => setTimeout(go, 1500));
      return zuv.state.retrace;
    });
    // A paused seek back, then playing: what comes again is said again. Then a seek forward while
    // playing: what its replay passes is not said.
    assert.equal(await page.evaluate(() => zuv.seek(150)), 150);
    await page.evaluate(() => new Promise((go) => setTimeout(go, 300)));
    await page.evaluate(() => zuv.resume());
    await page.waitForFunction(() => zuv.state.retrace > 200);
    const leftAt = await page.evaluate(() => {
      window.forward = zuv.seek(560);
      return zuv.state.retrace;
    });
    assert.equal(await page.evaluate(() => window.forward), 560);
    await page.waitForFunction(() => zuv.state.phase === 'ended', null, { timeout: 60000 });
    const { heard, console: text, muted } = await page.evaluate(() => ({
      heard: window.heard, console: zuv.state.console, muted: document.getElementById('mute').getAttribute('aria-pressed'),
    }));
    assert.equal(muted, 'true');

    // The same run headless: the moments it came to, each caption with its words.
    const { moments } = await page.evaluate((keys) => zuv.run({ headless: true, seed: 1996, keys }), kKeys);
    const captions = moments.filter((m) => m.kind === kMomentKind.caption);
    assert.deepEqual(captions.map((m) => m.a), [1, 2, 3, 4, 5, 6, 7]);
    assert.ok(captions.every((m, k) => m.retrace === captions[0].retrace + 100 * k && m.text.trim() !== ''));
    assert.ok(pausedAt < captions[3].retrace && leftAt < captions[2].retrace, `${pausedAt} ${leftAt}`);
    const expected = [...saidOf(moments, 0, pausedAt), ...saidOf(moments, 150, leftAt), ...saidOf(moments, 560)];
    assert.deepEqual(heard.map((h) => h.text), expected);
    assert.deepEqual(heard.filter((h) => h.paused || h.seeking), []);
    // Scene one and scene two as each begins, the goodbye as the console has it.
    const lines = text.split('\r\n').filter((line) => line !== '');
    assert.equal(lines.length, 3);
    assert.deepEqual(expected.slice(-lines.length), lines);
    assert.ok(expected.filter((words) => words.startsWith('Scene ')).length === 2, expected.join(' | '));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a mounted player says its own run in its own region; a headless run says nothing', async () => {
    const { page, errors } = await openPage('?seed=1&keys=50:Esc');
    await page.waitForFunction(() => zuv.state.phase === 'ready');
    await page.evaluate(() => {
      const box = document.createElement('div');
      box.style.cssText = 'position: fixed; left: 0; top: 0; width: 400px; height: 380px; z-index: 9';
      document.body.appendChild(box);
      window.mounted = zuv.mount(box, {});
    });
    await page.evaluate(listen, ['.zuv-narration', 'mounted']);
    const result = await page.evaluate(async () => {
      const headless = await zuv.run({ headless: true, seed: 1, keys: '100:Esc' });
      const quiet = window.heard.length;
      const live = await mounted.run({ seed: 1, keys: '100:Esc', trace: false });
      return { quiet, moments: headless.moments, console: live.console,
               own: document.getElementById('narration').textContent };
    });
    assert.equal(result.quiet, 0);
    assert.equal(result.own, '');
    const heard = await page.evaluate(() => window.heard.map((h) => h.text));
    assert.deepEqual(heard, saidOf(result.moments, 0));
    assert.deepEqual(heard.slice(0, 2), [narrationOf({ kind: kMomentKind.tune, a: 0 }), 'Hi']);
    assert.ok(result.console.endsWith(`${heard.at(-1)}\r\n`), result.console);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
