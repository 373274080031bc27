// The native program's videos in headless Chromium's <video>: an MP4 and a WebM of a clip load,
// say their length, seek, and play, as a viewer's browser would take them.
//   node --test web/test/   (after scripts/web.sh --no-serve; WEB_BUILD_DIR: its build-web/)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launch } from './browser.mjs';
import { build, nativeProgram, nativeData } from './site.mjs';

let work;
let browser;
before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-video-'));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// 421 retraces of scene two (6.007 s), with its sound.
const kRetraces = 421;
for (const name of ['clip.mp4', 'clip.webm']) {
  test(`a recorded ${name} plays in Chromium`, async () => {
    const file = path.join(work, name);
    execFileSync(nativeProgram, ['--headless', '--data', nativeData, '--seed', '1996', '--keys',
      'auto', '--from', '3600', '--to', String(3600 + kRetraces - 1), '--record', file],
    { stdio: ['ignore', 'ignore', 'inherit'] });
    fs.writeFileSync(path.join(work, 'page.html'), '<!doctype html><video muted></video>');
    const page = await browser.context.newPage();
    try {
      await page.goto(`file://${path.join(work, 'page.html')}`);
      const seen = await page.evaluate(async (src) => {
        const video = document.querySelector('video');
        const event = (type) => new Promise((resolve, reject) => {
          video.addEventListener(type, resolve, { once: true });
          video.addEventListener('error', () => reject(new Error(video.error?.message || 'error')),
            { once: true });
        });
        const loaded = event('loadeddata');
        video.src = src;
        await loaded;
        const seen = { duration: video.duration, width: video.videoWidth, height: video.videoHeight };
        const seeked = event('seeked');
        video.currentTime = video.duration / 2;
        await seeked;
        seen.seekedTo = video.currentTime;
        await video.play();
        const from = video.currentTime;
        await new Promise((resolve) => setTimeout(resolve, 500));
        seen.played = video.currentTime - from;
        return seen;
      }, `./${name}`);
      assert.ok(Math.abs(seen.duration - kRetraces / 70.086) < 0.05, JSON.stringify(seen));
      assert.equal(seen.width, 1600);
      assert.equal(seen.height, 1200);
      assert.ok(Math.abs(seen.seekedTo - seen.duration / 2) < 0.05, JSON.stringify(seen));
      assert.ok(seen.played > 0.2, JSON.stringify(seen));
    } finally {
      await page.close();
    }
  });
}
