// WebKitGTK for the tests: Debian's MiniBrowser under a display of its own (Xvfb), driven through
// WebKitWebDriver, which speaks W3C WebDriver over HTTP. The client is these few calls over fetch
// (a session, navigation, scripts, actions, screenshots): the npm clients bring a driver manager
// or a browser download we never want.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const kMiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const kElement = 'element-6066-11e4-a52e-4f735466cecf';
// W3C WebDriver's codes for the keys the tests press; any other key is its character.
const kKeys = { Enter: '\uE007', Escape: '\uE00C', Space: '\uE00D', Tab: '\uE004', Shift: '\uE008',
                Control: '\uE009', Alt: '\uE00A', Pause: '\uE00B', F5: '\uE035' };

// A port of 127.0.0.1 nothing listens on now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// An X server of its own: resolves to {display, process}. Xvfb says the display it took on a
// descriptor (-displayfd), so two runs never race for a number.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let said = '';
    xvfb.stdio[3].on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve({ display: `:${said.trim()}`, process: xvfb });
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it gave a display`)));
  });
}

// A WebDriver session of MiniBrowser: resolves to the client below. `env`: the browser's
// environment (the sound server's); `size`: the window's.
export async function launchWebKit({ env = process.env, size = { width: 800, height: 600 } } = {}) {
  const xvfb = await startXvfb();
  const port = await freePort();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-webkit-'));
  // Its caches and settings in a folder of its own, as a new profile.
  const driverEnv = { ...env, DISPLAY: xvfb.display, HOME: home, XDG_CACHE_HOME: path.join(home, 'cache'),
                      XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env: driverEnv });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, where, body) => {
    const response = await fetch(base + where, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${where}: ${answer.value?.message || response.status}`);
    return answer.value;
  };
  let session = null;
  for (let i = 0; i < 50 && session === null; ++i) {
    try {
      session = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation'] } } } });
    } catch (error) {
      if (!/fetch failed|ECONNREFUSED/.test(String(error.cause || error.message))) throw error;
      await sleep(100);
    }
  }
  if (session === null) throw new Error('WebKitWebDriver did not answer');
  const id = session.sessionId;
  const at = (where) => `/session/${id}${where}`;
  await call('POST', at('/timeouts'), { script: 120000, pageLoad: 60000 });
  await call('POST', at('/window/rect'), size);

  const execute = async (source, args) => {
    const result = await call('POST', at('/execute/async'), {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${source})(...arguments[0]))
          .then((value) => done({ value: value === undefined ? null : value }),
                (error) => done({ error: String(error && error.stack || error) }));`,
      args: [args],
    });
    if (result.error) throw new Error(result.error);
    return result.value;
  };
  const pointer = (actions) => call('POST', at('/actions'), { actions: [{
    type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });

  return {
    version: session.capabilities.browserVersion,
    // The processes it runs in: the driver's tree (MiniBrowser and WebKit's processes), and the
    // X server that shows its window.
    pids: [driver.pid, xvfb.process.pid],
    goto: (url) => call('POST', at('/url'), { url }),
    // `fn` a function (or its source) of the arguments `args`; resolves to its JSON value.
    evaluate: (fn, ...args) => execute(String(fn), args),
    // A trusted click at the element's centre, or at (x, y) of the viewport.
    click: async (target) => {
      if (typeof target === 'string') {
        const element = await call('POST', at('/element'), { using: 'css selector', value: target });
        return pointer([{ type: 'pointerMove', x: 0, y: 0, origin: { [kElement]: element[kElement] } },
                        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
      }
      return pointer([{ type: 'pointerMove', x: target.x, y: target.y, origin: 'viewport' },
                      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
    },
    // A trusted key press: 'Enter', 'Space', 'Escape', a character, or 'Control+Pause'.
    key: (name) => {
      const keys = name.split('+').map((k) => kKeys[k] ?? k);
      const down = keys.map((value) => ({ type: 'keyDown', value }));
      const up = keys.slice().reverse().map((value) => ({ type: 'keyUp', value }));
      return call('POST', at('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
    },
    screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await call('GET', at('/screenshot')), 'base64')),
    close: async () => {
      try {
        await call('DELETE', at(''));
      } finally {
        driver.kill();
        xvfb.process.kill();
        fs.rmSync(home, { recursive: true, force: true });
      }
    },
  };
}
