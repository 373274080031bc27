// How long a clip saved in the page takes, in each engine on the machine that encodes: Chromium,
// Firefox and WebKitGTK (MiniBrowser under Xvfb), each a process of its own opening a page that
// asks for the clip and posts what came of it back here: which WebCodecs encoders the engine has,
// the clip's wall time, its size and type.
//   node clip.mjs SITE_FOLDER [--from WHEN] [--to WHEN] [--seed N] [--runs N]
//                 [--engines chromium,firefox,webkit] [--timeout S] [--save FOLDER]
// --save keeps each engine's last clip as FOLDER/ENGINE.EXT. The defaults: scene two of seed 1996 with the automatic keys (retraces 3472 to 6077, 37 s).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { chromiumPath } from '../test/browser.mjs';

const args = process.argv.slice(2);
const options = { from: '3472', to: '6077', seed: 1996, runs: 1, timeout: 600,
                  engines: ['chromium', 'firefox', 'webkit'] };
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--from') options.from = args[++i];
  else if (args[i] === '--to') options.to = args[++i];
  else if (args[i] === '--seed') options.seed = Number(args[++i]);
  else if (args[i] === '--runs') options.runs = Number(args[++i]);
  else if (args[i] === '--timeout') options.timeout = Number(args[++i]);
  else if (args[i] === '--engines') options.engines = args[++i].split(',');
  else if (args[i] === '--save') options.save = args[++i];
  else options.site = args[i];
}
if (!options.site || !fs.existsSync(path.join(options.site, 'zuv.js')) || !(options.runs > 0)) {
  console.error('usage: node clip.mjs SITE_FOLDER [--from WHEN] [--to WHEN] [--seed N] [--runs N] ' +
                '[--engines chromium,firefox,webkit] [--timeout S]');
  process.exit(64);
}

// What the page asks of the engine: its encoders for 1600x1200 at 70 Hz and 48 kHz stereo, then
// the clip (each run in turn), each result posted to /result.
const benchPage = `<!DOCTYPE html><meta charset="utf-8"><title>clip</title><script type="module">
import { zuv } from './zuv.js';
import { bestEncoding } from './video.js';
const post = (what) => fetch('/result', { method: 'POST', body: JSON.stringify(what) });
const keep = (bytes) => fetch('/clip', { method: 'POST', body: bytes });
const video = (codec) => VideoEncoder.isConfigSupported({ codec, width: 1600, height: 1200,
  framerate: 70.086, bitrate: 16e6 }).then((s) => s.supported, () => false);
const audio = (codec) => AudioEncoder.isConfigSupported({ codec, sampleRate: 48000,
  numberOfChannels: 2, bitrate: 128000 }).then((s) => s.supported, () => false);
(async () => {
  const codecs = {};
  // What the page chooses, first: that also starts what the engine's encoders need (video.js).
  const chosen = await bestEncoding().then((e) => e.video.config.codec + ' + ' + e.audio.config.codec,
                                          (error) => error.message);
  if (typeof VideoEncoder !== 'undefined' && typeof AudioEncoder !== 'undefined') {
    for (const c of ['avc1.640033', 'avc1.42e033', 'vp09.00.50.08', 'vp8', 'av01.0.12M.08']) codecs[c] = await video(c);
    for (const c of ['mp4a.40.2', 'opus']) codecs[c] = await audio(c);
  }
  await post({ engine: navigator.userAgent, codecs, chosen });
  await zuv.ready;
  for (let run = 0; run < ${options.runs}; ++run) {
    const begun = performance.now();
    try {
      const bytes = await zuv.clip({ seed: ${options.seed}, keys: 'auto', from: ${JSON.stringify(options.from)},
                                     to: ${JSON.stringify(options.to)} });
      const ms = performance.now() - begun;
      if (${Boolean(options.save)}) await keep(bytes);
      await post({ ms, size: bytes.length, type: bytes.type, pictures: bytes.pictures });
    } catch (error) {
      await post({ error: error.message });
      break;
    }
  }
  await post({ done: true });
})();
</script>`;

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                 '.txt': 'text/plain' };

// One engine's run of the page: resolves to what it posted.
async function measure(engine) {
  const posted = [];
  let finished;
  const done = new Promise((resolve) => { finished = resolve; });
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname) || 'bench.html';
    if (request.method === 'POST' && name === 'clip') {
      const chunks = [];
      request.on('data', (chunk) => chunks.push(chunk));
      request.on('end', () => {
        posted.clip = Buffer.concat(chunks);
        response.end();
      });
      return;
    }
    if (request.method === 'POST' && name === 'result') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => {
        const what = JSON.parse(body);
        posted.push(what);
        if (what.done || what.error) finished();
        response.end();
      });
      return;
    }
    let bytes;
    try {
      bytes = name === 'bench.html' ? benchPage : fs.readFileSync(path.join(options.site, name));
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream',
                              'Cache-Control': 'no-cache' });
    response.end(bytes);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/bench.html`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `zuv-bench-${engine}-`));
  const root = process.getuid !== undefined && process.getuid() === 0;
  const commands = {
    chromium: [chromiumPath(), ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(root ? ['--no-sandbox'] : []), `--user-data-dir=${profile}`, url]],
    firefox: ['firefox-esr', ['--headless', '--no-remote', '--profile', profile, url]],
    webkit: ['xvfb-run', ['-a', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', url]],
  };
  const [program, programArgs] = commands[engine];
  const browser = spawn(program, programArgs, { stdio: 'ignore', detached: true,
                                                env: { ...process.env, HOME: profile } });
  const timer = setTimeout(() => { posted.push({ error: `no answer in ${options.timeout} s` }); finished(); },
                           options.timeout * 1000);
  browser.on('error', (error) => { posted.push({ error: error.message }); finished(); });
  await done;
  clearTimeout(timer);
  try { process.kill(-browser.pid, 'SIGTERM'); } catch { /* gone */ }
  server.close();
  await new Promise((resolve) => setTimeout(resolve, 500));
  fs.rmSync(profile, { recursive: true, force: true });
  return posted;
}

for (const engine of options.engines) {
  const posted = await measure(engine);
  const about = posted.find((p) => p.codecs) || { engine: '?', codecs: {} };
  const has = Object.entries(about.codecs).filter(([, yes]) => yes).map(([codec]) => codec);
  console.log(`${engine}: ${about.engine}`);
  console.log(`  encoders: ${has.length > 0 ? has.join(', ') : 'none'}; a clip is ${about.chosen}`);
  for (const p of posted) {
    if (p.error) console.log(`  clip ${options.from}-${options.to}: ${p.error}`);
    if (p.ms) {
      console.log(`  clip ${options.from}-${options.to}: ${(p.ms / 1000).toFixed(2)} s, ${p.pictures} pictures ` +
                  `(${(p.pictures / (p.ms / 1000)).toFixed(0)} a second), ${(p.size / 1e6).toFixed(1)} MB ${p.type}`);
    }
  }
  if (options.save && posted.clip) {
    const type = posted.filter((p) => p.type).pop().type;
    const file = path.join(options.save, `${engine}.${type === 'video/mp4' ? 'mp4' : 'webm'}`);
    fs.mkdirSync(options.save, { recursive: true });
    fs.writeFileSync(file, posted.clip);
    console.log(`  saved: ${file}`);
  }
}
