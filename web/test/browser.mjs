// Headless Chromium for the tests and measurements: the chromium on PATH (no browser is ever
// downloaded), with a new empty profile and none of its own network traffic.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { root } from './site.mjs';

export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (scripts/setup.sh --web installs it)');
}

// Resolves to {context, profile, close()}. The user data folder is made new for each launch.
// `autoplay`: sound may start without a gesture (false: only after one, as browsers do by default;
// null: no flag at all, the browser's own policy); `device`: playwright's emulation of one
// (hasTouch, isMobile, deviceScaleFactor); `env`: the browser's environment.
export async function launch({ viewport = { width: 800, height: 600 }, args = [], autoplay = true,
                               device = {}, env = undefined } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-chromium-'));
  const flags = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    ...(autoplay === null ? []
      : [`--autoplay-policy=${autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'}`]),
    ...args,
  ];
  // Chromium's sandbox refuses to run as root: only then without it (playwright-core passes
  // --no-sandbox unless told that the sandbox is wanted).
  const root = process.getuid !== undefined && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args: flags, viewport, chromiumSandbox: !root,
    ...(env ? { env } : {}), ...device,
  });
  return {
    context,
    profile,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A console message a page test fails on, as an error does: an error or a warning.
export const failsTest = (message) => message.type() === 'error' || message.type() === 'warning';

// A new page of `context` opened at `address`, its program ready: {page, errors}, the errors being
// the page's uncaught errors and the console messages a test fails on.
export async function openPage(context, address) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (failsTest(message)) errors.push(message.text()); });
  await page.goto(address);
  await page.evaluate(() => zuv.ready);
  return { page, errors };
}

const axePath = path.join(root, 'web', 'node_modules', 'axe-core', 'axe.min.js');

// axe-core's violations on `page` as it is now, within `include` (CSS selectors; the whole document
// by default): [rule id: the elements].
export async function axeViolations(page, include = undefined) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axePath });
  return page.evaluate(async (within) => (await axe.run(within ? { include: within } : document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), include);
}
