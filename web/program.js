// One instance of the page's program: its command line, its calls, what a run of it left; and a
// headless run (the program's virtual clock).
import { dataFor, load, siteUrl } from './loader.js';
import { savedRunText } from './moment.js';
import { kDataFolder } from './tables.js';
import { VideoWriter } from './video.js';

// A headless run's retrace limit on a page unless its options say otherwise (--max-retraces): five
// minutes of machine time (the intro's automatic run is 89 s), about 1.2 s of the page's work,
// where the command line's hour would keep a page busy for 15 s.
export const kPageHeadlessMaxRetraces = 21026;

const given = (value) => value !== undefined && value !== null;

// Where a run's saved form goes in the program's files when its options give a sound latency.
const kSavedRunPath = '/in/run.keys';

// The files a run reads besides its data folder: {path: text}. A run with a sound latency of its
// own (`latency`, a link's) is given as the program's saved form (--keys @FILE: the seed, the
// latency, the keys), as a saved run's levels follow its latency, not the speaker's.
export function runFiles(options) {
  if (!given(options.latency)) return {};
  const latency = Number(options.latency);
  if (!Number.isSafeInteger(latency) || latency < 0) throw new Error(`latency is a number of frames, not ${options.latency}`);
  if (options.keys === 'auto') throw new Error('a run with its own latency takes a key script, not auto');
  // A saved run holds a seed; one not given is drawn here, as the time of day would give one.
  const seed = given(options.seed) ? options.seed : Math.floor(Math.random() * 2 ** 32);
  return { [kSavedRunPath]: savedRunText({ seed, latency, keys: options.keys ?? '' }) };
}

// The command line of a run: the program's own options. `trace: false` writes no trace (a run
// that writes one cannot seek); `startAt` (a retrace or m:ss.cc) starts a live run there.
export function argsFor(options, headless) {
  const args = headless ? ['--headless', '--max-retraces', String(kPageHeadlessMaxRetraces)] : [];
  args.push('--data', kDataFolder);
  if (options.trace !== false) args.push('--trace', '/out/trace.jsonl');
  if (given(options.seed)) args.push('--seed', String(options.seed));
  if (given(options.latency)) args.push('--keys', `@${kSavedRunPath}`);
  else if (given(options.keys)) args.push('--keys', String(options.keys));
  if (given(options.startAt)) args.push('--start-at', String(options.startAt));
  for (const n of options.shots || []) {
    if (!Number.isSafeInteger(n) || n < 0) throw new Error(`shots are retrace numbers, not ${n}`);
    args.push('--screenshot', `${n}:/out/shot-${n}.png`);
  }
  if (options.audio) args.push('--sound', '/out/audio.wav');
  if (options.args) args.push(...options.args.map(String));
  return args;
}

// The console's bytes as a text of one character each (they are the PC's codes, not UTF-8).
function bytesToText(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 4096) {
    text += String.fromCharCode(...bytes.slice(at, at + 4096));
  }
  return text;
}

// Lines of the program's standard error, kept in `lines` and, with `echo`, on the browser's
// console as warnings.
function lineLogger(lines, echo) {
  let line = '';
  return (byte) => {
    if (byte === 10) {
      if (echo) console.warn(line);
      lines.push(line);
      line = '';
    } else if (byte !== null) {
      line += String.fromCharCode(byte);
    }
  };
}

// A new instance of the program with `data` in its /data folder. `hooks` are the page's side of
// src/frontends/web/page_library.js. Its videos (--record FILE.mp4 or .webm) are encoded by the
// browser and written into its files, unless `hooks.zuvVideo` takes them. `echo: false` keeps its
// standard error off the console (its caller says what matters of it).
export async function instance(data, hooks, files = {}, { echo = true } = {}) {
  const { wasm } = await load();
  const output = [];
  const errors = [];
  let module = null;
  const video = new VideoWriter({ write: (path, bytes) => module.FS.writeFile(path, bytes) });
  module = await globalThis.ZuvPage(Object.assign({
    locateFile: (path) => siteUrl(path),
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm));
      return {};
    },
    stdout: (byte) => { if (byte !== null) output.push(byte); },
    stderr: lineLogger(errors, echo),
    zuvWaitStart: (wakeUp) => wakeUp(),
    zuvWaitFrame: (untilMs, wakeUp) => setTimeout(wakeUp, Math.max(0, untilMs - performance.now())),
    zuvScreenChanged: () => {},
    zuvSound: () => {},
    zuvSpeakerLatencyFrames: () => -1,
    zuvEnded: () => {},
    zuvMoment: () => {},
    zuvVideo: video,
  }, hooks));
  module.FS.mkdir(kDataFolder);
  module.FS.mkdir('/out');
  for (const [name, bytes] of data) module.FS.writeFile(`${kDataFolder}/${name}`, bytes);
  for (const [path, text] of Object.entries(files)) {
    module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
    module.FS.writeFile(path, text);
  }
  module.zuvOutput = output;
  module.zuvErrors = errors;
  return module;
}

// What a run left: {status, console, shots, wav, trace, stderr, files(folder), file(name)}.
export function resultOf(module, status, options) {
  const read = (name) => {
    try { return module.FS.readFile(`/out/${name}`); } catch (error) { return null; }
  };
  const shots = {};
  for (const n of options.shots || []) {
    const png = read(`shot-${n}.png`);
    if (png) shots[n] = png;
  }
  const trace = read('trace.jsonl');
  return {
    status,
    console: bytesToText(module.zuvOutput),
    shots,
    wav: options.audio ? read('audio.wav') : null,
    trace: trace ? new TextDecoder().decode(trace).split('\n').filter((line) => line !== '') : [],
    stderr: module.zuvErrors.join('\n'),
    // What else the run wrote under /out (options.args: e.g. --record /out/rec/): the names in
    // a folder of it, and a file's bytes (null: none).
    files: (folder = '') => {
      try {
        return module.FS.readdir(`/out/${folder}`).filter((name) => name !== '.' && name !== '..').sort();
      } catch (error) {
        return [];
      }
    },
    file: read,
  };
}

// Calls an export with its arguments, texts passed as C strings. Not through ccall: while the
// program sleeps (Asyncify), ccall takes every call for an asynchronous one and returns a promise.
export function callWithText(module, name, ...args) {
  const pointers = [];
  try {
    const values = args.map((arg) => {
      if (typeof arg !== 'string') return arg;
      const size = module.lengthBytesUTF8(arg) + 1;
      const pointer = module._malloc(size);
      pointers.push(pointer);
      module.stringToUTF8(arg, pointer, size);
      return pointer;
    });
    return module[name](...values);
  } finally {
    for (const pointer of pointers) module._free(pointer);
  }
}

// A headless run: the program's virtual clock, nothing waits for the page's clock; the browser
// has its turn every 16 ms of work. Resolves when it is done, with what it left, the intro's
// moments it came to ([{kind, retrace, a, b, text}], kind a kMomentKind), its wall time (ms) and
// its instance (module). `screen`: the page's screen, which shows the run's last screen
// then; `hooks`: more of the page's side of the program (its video writer); `options.echo: false`
// keeps its standard error off the console.
export async function runHeadless(options, screen = null, hooks = {}) {
  const { files } = await load();
  const data = dataFor(files, options.data);
  const args = argsFor(options, true);
  let ended;
  const status = new Promise((resolve) => { ended = resolve; });
  const inputs = runFiles(options);
  const moments = [];
  const module = await instance(data, {
    zuvEnded: (s) => ended(s),
    zuvScreenChanged: () => { if (screen) screen.changed(); },
    zuvMoment: (kind, retrace, a, b, text) => moments.push({ kind, retrace, a, b, text }),
    ...hooks,
  }, inputs, { echo: options.echo !== false });
  const begun = performance.now();
  module.callMain(args);  // returns at the first turn the run gives the browser
  const result = resultOf(module, await status, options);
  return Object.assign(result, { moments, ms: performance.now() - begun, module });
}
