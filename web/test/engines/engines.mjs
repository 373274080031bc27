// The three browser engines a viewer opens the page in, behind one small driver: Chromium
// (playwright-core), Firefox (Debian's firefox-esr through puppeteer-core over WebDriver BiDi) and
// WebKitGTK (MiniBrowser through WebKitWebDriver). None is downloaded: each is the one Debian
// installed. One page at a time per browser; clicks and keys are the engine's own trusted input.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { chromiumPath, launch as launchChromium } from '../browser.mjs';
import { launchWebKit } from './webdriver.mjs';

export const kEngines = ['chromium', 'firefox', 'webkit'];

// What the page's console says is gathered in the page itself, by a script that runs before the
// page's own (WebDriver gives no console log): every console.warn and console.error, every
// uncaught error and unhandled rejection, as {type, text}. A page under test carries it first in
// its <head> (pageWithCollector).
export const kCollector = `(() => {
  if (window.zuvConsole) return;
  const said = window.zuvConsole = [];
  const text = (value) => value instanceof Error ? value.message : String(value);
  for (const [name, type] of [['warn', 'warning'], ['error', 'error']]) {
    const original = console[name];
    console[name] = function (...args) {
      said.push({ type, text: args.map(text).join(' ') });
      return original.apply(this, args);
    };
  }
  addEventListener('error', (event) => said.push({ type: 'error', text: event.message }));
  addEventListener('unhandledrejection', (event) => said.push({ type: 'error', text: text(event.reason) }));
})();`;

// An HTML page's text with the collector as the first script of its <head>.
export function pageWithCollector(html) {
  return html.replace(/<head>/i, (head) => `${head}\n<script>${kCollector}</script>`);
}

function onPath(name) {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
  } catch {
    return null;
  }
}

// The process that is the root of a browser's tree: the one holding `mark` on its command line
// whose parent does not.
function rootHolding(mark) {
  const holders = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').includes(mark)) continue;
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      holders.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  for (const [pid, ppid] of holders) if (!holders.has(ppid)) return pid;
  throw new Error('cannot find the browser process');
}

// The key names of the tests ('Enter', 'Space', 'Escape', 'x', 'Control+Pause') pressed on a
// playwright or puppeteer keyboard.
async function press(keyboard, name) {
  const keys = name.split('+');
  for (const key of keys.slice(0, -1)) await keyboard.down(key);
  await keyboard.press(keys[keys.length - 1]);
  for (const key of keys.slice(0, -1).reverse()) await keyboard.up(key);
}

// What each engine's own protocol reports of the console beside the page's collector (messages
// the browser itself writes, such as a refused autoplay), as {type, text}.
function protocolMessages(page, said) {
  page.on('console', (message) => {
    const type = message.type();
    if (type === 'warning' || type === 'warn' || type === 'error') {
      said.push({ type: type === 'error' ? 'error' : 'warning', text: message.text() });
    }
  });
  page.on('pageerror', (error) => said.push({ type: 'error', text: error.message }));
}

async function chromium({ viewport, env }) {
  // No autoplay flag: sound starts only after a gesture, as it does for a viewer.
  const browser = await launchChromium({ viewport, autoplay: null, env });
  const page = browser.context.pages()[0] || await browser.context.newPage();
  const said = [];
  protocolMessages(page, said);
  return {
    version: execFileSync(chromiumPath(), ['--version'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim(),
    roots: [rootHolding(browser.profile)],
    said,
    goto: (url) => page.goto(url),
    evaluate: (source) => page.evaluate(source),
    click: (target) => (typeof target === 'string' ? page.click(target) : page.mouse.click(target.x, target.y)),
    key: (name) => press(page.keyboard, name),
    screenshot: (file) => page.screenshot({ path: file }),
    close: () => browser.close(),
  };
}

async function firefox({ viewport, env }) {
  const executable = onPath('firefox-esr') || onPath('firefox');
  if (!executable) throw new Error('no firefox-esr on PATH (scripts/setup.sh --web installs it)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: executable, headless: true,
    userDataDir: profile, defaultViewport: viewport, env,
    // None of its own network traffic: no updates, studies, telemetry or captive-portal checks.
    extraPrefsFirefox: { 'app.update.enabled': false, 'network.captive-portal-service.enabled': false,
                         'datareporting.policy.dataSubmissionEnabled': false,
                         'toolkit.telemetry.enabled': false, 'app.normandy.enabled': false },
  });
  const page = (await browser.pages())[0] || await browser.newPage();
  const said = [];
  protocolMessages(page, said);
  return {
    version: await browser.version(),
    roots: [browser.process().pid],
    said,
    goto: (url) => page.goto(url),
    evaluate: (source) => page.evaluate(source),
    click: (target) => (typeof target === 'string' ? page.click(target) : page.mouse.click(target.x, target.y)),
    key: (name) => press(page.keyboard, name),
    screenshot: (file) => page.screenshot({ path: file }),
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function webkit({ viewport, env }) {
  const browser = await launchWebKit({ env, size: viewport });
  return {
    version: `WebKitGTK ${browser.version}`,
    roots: browser.pids,
    said: [],
    goto: (url) => browser.goto(url),
    evaluate: (source) => browser.evaluate(`() => ${source}`),
    click: (target) => browser.click(target),
    key: (name) => browser.key(name),
    screenshot: (file) => browser.screenshot(file),
    close: () => browser.close(),
  };
}

const kLaunchers = { chromium, firefox, webkit };

// Launches engine `name`: resolves to the driver {name, version, roots (the processes whose trees
// it runs in), goto(url), evaluate(fn, ...args), waitFor(fn, args, timeoutMs), click(selector or {x, y}),
// key(name), screenshot(file), messages(), close()}. `env`: the browser's environment (where it
// finds a sound device, or none).
export async function launchEngine(name, { viewport = { width: 800, height: 600 }, env = process.env } = {}) {
  if (!kLaunchers[name]) throw new Error(`no engine ${name} (${kEngines.join(', ')})`);
  const engine = await kLaunchers[name]({ viewport, env });
  // `fn` runs in the page with `args` (JSON values); its value (awaited) comes back as JSON.
  const evaluate = (fn, ...args) => engine.evaluate(`(${fn})(...${JSON.stringify(args)})`);
  return {
    name,
    version: engine.version,
    roots: engine.roots,
    goto: async (url) => {
      engine.said.length = 0;
      await engine.goto(url);
    },
    evaluate,
    // Until `fn(...args)` is true in the page, or fails after `timeoutMs`.
    waitFor: async (fn, args = [], timeoutMs = 30000) => {
      const until = Date.now() + timeoutMs;
      for (;;) {
        if (await evaluate(fn, ...args)) return;
        if (Date.now() > until) throw new Error(`${name}: ${fn} did not come true in ${timeoutMs} ms`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    click: engine.click,
    key: engine.key,
    screenshot: engine.screenshot,
    // What the page's console said (warnings, errors, uncaught errors) since it was opened: the
    // page's collector's and the protocol's, each once.
    messages: async () => {
      const page = await evaluate(() => window.zuvConsole || []);
      const seen = new Set();
      return [...page, ...engine.said].filter((m) => {
        const key = `${m.type} ${m.text}`;
        return !seen.has(key) && seen.add(key);
      });
    },
    close: engine.close,
  };
}
