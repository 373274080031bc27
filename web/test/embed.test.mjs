// Embedding the page in another site, from a second origin (another port): README's examples of
// "Embed it" as written (an iframe, zuv.mount, zuv.run), with the site served as serve.mjs --cors
// serves it; several players on one page; full screen where the host does not allow it.
//   node --test web/test/embed.test.mjs   (after scripts/web.sh --no-serve)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { axeViolations, failsTest, launch } from './browser.mjs';
import { serve } from '../serve.mjs';
import { root, site } from './site.mjs';

const kSiteUrl = 'https://intro.example/zuv/';
// axe-core's violations within the players of a host's page (the host's own page is its own).
const playerViolations = (page) => axeViolations(page, [['.zuv-player']]);

// README's examples of embedding: the html blocks of its "Embed it" section, in order.
function readmeExamples() {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('### Embed it'));
  const body = section.slice(0, section.search(/\n#{2,3} /) === -1 ? undefined : section.search(/\n#{2,3} /));
  return [...body.matchAll(/```html\n([\s\S]*?)```/g)].map((m) => m[1]);
}

describe('embedded in a page of another origin', () => {
  const examples = readmeExamples();
  const hosts = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-hosts-'));
  let siteServer, hostServer, browser, host;
  before(async () => {
    siteServer = await serve([['/zuv/', site]], { cors: true });
    const siteUrl = `http://127.0.0.1:${siteServer.address().port}/zuv/`;
    const page = (name, body) => fs.writeFileSync(path.join(hosts, name),
      `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>host</title><link rel="icon" href="data:,"></head><body>\n${body.replaceAll(kSiteUrl, siteUrl)}</body></html>\n`);
    assert.equal(examples.length, 3, 'the iframe, zuv.mount and zuv.run');
    page('iframe.html', examples[0]);
    page('mount.html', examples[1]);
    page('run.html', examples[2]);
    page('iframe-nofullscreen.html', examples[0].replace(/ allow="[^"]*"/, ''));
    page('bare.html', `<script type="module">
      import { zuv } from '${kSiteUrl}zuv.js';
      try { zuv.page(document); window.paged = 'ok'; } catch (error) { window.paged = error.message; }
    </script>`);
    hostServer = await serve([['/', hosts]]);
    host = `http://127.0.0.1:${hostServer.address().port}/`;
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    siteServer?.close();
    hostServer?.close();
    fs.rmSync(hosts, { recursive: true, force: true });
  });

  async function open(name) {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (failsTest(message)) errors.push(message.text()); });
    await page.goto(host + name);
    return { page, errors };
  }

  test('the iframe: the page plays in it, and goes full screen as allow="fullscreen" lets it', async () => {
    const { page, errors } = await open('iframe.html');
    const frame = page.frameLocator('iframe');
    const inner = page.frames().find((f) => f !== page.mainFrame());
    await inner.waitForFunction(() => zuv.state && zuv.state.phase === 'ready', null, { timeout: 30000 });
    await frame.locator('#stage').click();
    await inner.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 50, null, { timeout: 30000 });
    await frame.locator('#fullscreen').click();
    await inner.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('an iframe without allow="fullscreen": Full screen says it is not allowed', async () => {
    const { page } = await open('iframe-nofullscreen.html');
    const frame = page.frameLocator('iframe');
    const inner = page.frames().find((f) => f !== page.mainFrame());
    await inner.waitForFunction(() => zuv.state && zuv.state.phase === 'ready', null, { timeout: 30000 });
    await frame.locator('#fullscreen').click();
    assert.equal(await frame.locator('#status').textContent(), 'Full screen is not allowed here');
    assert.equal(await inner.evaluate(() => document.fullscreenElement), null);
    await page.close();
  });

  test('zuv.mount: the whole player in an element, and a second one beside it with its own run', async () => {
    const { page, errors } = await open('mount.html');
    await page.waitForFunction(() => globalThis.zuv && zuv.state && zuv.state.phase === 'ready', null, { timeout: 30000 });
    const second = await page.evaluateHandle(() => {
      const element = document.createElement('div');
      element.style.cssText = 'width: 400px; height: 360px';
      document.body.append(element);
      return zuv.mount(element, { seed: 5 });
    });
    await page.waitForFunction((h) => h.state.phase === 'ready', second, { timeout: 30000 });
    const players = page.locator('.zuv-player');
    assert.equal(await players.count(), 2);
    // Both are whole players: a screen of their element's size, the buttons.
    const box = await players.nth(0).locator('canvas').boundingBox();
    assert.ok(box.width > 500 && box.width <= 640, JSON.stringify(box));
    assert.equal(await players.nth(1).locator('button', { hasText: 'Mute' }).count(), 1);
    assert.deepEqual(await playerViolations(page), []);
    // The first plays; the second stays at its prompt, and keys typed in the first are its own.
    await players.nth(0).locator('.zuv-stage').click();
    await page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 50, null, { timeout: 30000 });
    await page.keyboard.press('x');
    assert.equal(await second.evaluate((h) => h.state.phase), 'ready');
    // A live run on the second player, at once, to its end; the first goes on.
    const status = await second.evaluate((h) => h.run({ seed: 5, keys: '100:Esc' }).then((r) => r.status));
    assert.equal(status, 0);
    assert.equal(await page.evaluate(() => zuv.state.phase), 'running');
    await players.nth(1).locator('.zuv-volume').fill('50');
    assert.equal(await second.evaluate((h) => h.player.volume), 0.25);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a mounted player stops when its element leaves the page, or by stop() or unmount(): its run ends, its program and its sound are let go', async () => {
    const { page, errors } = await open('mount.html');
    await page.waitForFunction(() => globalThis.zuv && zuv.state && zuv.state.phase === 'ready', null, { timeout: 30000 });
    for (const how of ['removed', 'stop', 'unmount']) {
      const left = await page.evaluate(async (how) => {
        const until = async (ok) => { while (!ok()) await new Promise((go) => setTimeout(go, 20)); };
        const element = document.createElement('div');
        element.style.cssText = 'width: 400px; height: 360px';
        document.body.append(element);
        const handle = zuv.mount(element, { seed: 5 });
        await until(() => handle.state.phase === 'ready');
        handle.run({ seed: 5, keys: '' }).catch(() => {});
        await until(() => handle.state.phase === 'running' && handle.state.retrace > 30 && handle.speaker);
        const run = handle.player.live;
        const context = handle.speaker.context;
        if (how === 'removed') element.remove();
        else handle[how]();
        const result = await Promise.race([run.ended, new Promise((go) => setTimeout(go, 3000))]);
        await until(() => context.state === 'closed' || result === undefined);
        if (how === 'removed') document.body.append(element);  // put back: it offers Run again
        const again = element.querySelector('.zuv-again');
        return { status: result ? result.status : 'still running', program: run.module === null,
                 sound: context.state, live: handle.player.live === null, phase: handle.state.phase,
                 player: element.querySelector('.zuv-player') !== null, again: again ? !again.hidden : null };
      }, how);
      assert.deepEqual(left, { status: 255, program: true, sound: 'closed', live: true, phase: 'stopped',
                               player: how !== 'unmount', again: how === 'unmount' ? null : true }, how);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('zuv.run from a script of the host: the headless run with its shot and sound', async () => {
    const { page, errors } = await open('run.html');
    await page.waitForFunction(() => document.getElementById('result').textContent !== 'Running...', null,
                               { timeout: 30000 });
    assert.match(await page.textContent('#result'), /^status 0, a \d+-byte screenshot, \d+ bytes of sound$/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('zuv.page on a page without the site\'s elements builds the player into its body', async () => {
    const { page, errors } = await open('bare.html');
    await page.waitForFunction(() => window.paged !== undefined, null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.paged), 'ok');
    await page.waitForFunction(() => zuv.state && zuv.state.phase === 'ready', null, { timeout: 30000 });
    assert.equal(await page.locator('.zuv-player').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
