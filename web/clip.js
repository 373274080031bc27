// A clip of a run saved from the page: a span of it replayed headless with the run's seed, keys and
// sound latency, recorded as the native program's --from/--to --record records it, encoded by the
// browser into one file (web/video.js); and the file handed to the viewer (shared or downloaded).
import { parseSavedRun, parseWhen, whenText } from './moment.js';
import { runHeadless } from './program.js';
import { bestEncoding, encodingFor, VideoWriter } from './video.js';

// The longest clip the page makes: five minutes of machine time (the page's headless limit), about
// a gigabyte of encoder work and 600 MB of file at most.
export const kClipMaxRetraces = 21026;
// The program's status when the run stopped at the clip's last retrace (--max-retraces).
const kRetraceLimitStatus = 124;

const given = (value) => value !== undefined && value !== null;

function aborted(signal) {
  return signal.reason instanceof Error ? signal.reason : new DOMException('the clip was cancelled', 'AbortError');
}

// The run a clip is of: {seed, keys, latency} as given, else the live run's (`live`: its saved
// form, the program's text, or null). A run given with a seed and no keys takes the headless
// default's automatic keys; one given without a latency has none (its sound is not delayed).
export function clipRun(options, live) {
  if (given(options.seed)) {
    return { seed: options.seed, keys: given(options.keys) ? String(options.keys) : 'auto',
             latency: given(options.latency) ? options.latency : null };
  }
  const saved = live ? parseSavedRun(live) : null;
  if (!saved) throw new Error('a clip is of a run: the live run on the page, or one given by its seed (and keys)');
  return { seed: saved.seed, keys: saved.keys, latency: saved.latency };
}

// The span {from, to} as retraces: from `from` (default 1) to `to` (default: as long as a clip may
// be), at most kClipMaxRetraces long; throws with what is wrong.
export function clipSpan(options) {
  const from = given(options.from) ? parseWhen(options.from) : 1;
  if (from === null) throw new Error(`a clip starts at a retrace or m:ss.cc, not ${options.from}`);
  const first = Math.max(1, from);
  const to = given(options.to) ? parseWhen(options.to) : first + kClipMaxRetraces - 1;
  if (to === null) throw new Error(`a clip ends at a retrace or m:ss.cc, not ${options.to}`);
  if (to < first) throw new Error(`the clip's end ${whenText(to)} (retrace ${to}) is before its start ${whenText(first)} (retrace ${first})`);
  if (to - first + 1 > kClipMaxRetraces) {
    throw new Error(`a clip on the page is at most ${whenText(kClipMaxRetraces)} long (${kClipMaxRetraces} retraces), not ${to - first + 1} retraces`);
  }
  return { from: first, to };
}

// A clip's file name: zuv-FROM-TO.EXT (its first and last retrace, six digits as the screenshots').
export function clipName(from, to, extension) {
  const six = (n) => String(n).padStart(6, '0');
  return `zuv-${six(from)}-${six(to)}.${extension}`;
}

// Makes the clip: resolves to its file's bytes (a Uint8Array) with the file's `type` (its MIME
// type), `extension` and `name`, and `pictures` (how many it holds). options: {from, to} (a retrace
// or m:ss.cc; the native --from/--to), the run's {seed, keys, latency} (else the live run's saved
// form `live`), `type` ('video/mp4' or 'video/webm'; else an MP4 where the browser has H.264 and
// AAC, a WebM otherwise), `onProgress(fraction)` (0 to 1), `signal` (an AbortSignal: Cancel).
export async function makeClip(options = {}, live = null) {
  const signal = options.signal || null;
  if (signal && signal.aborted) throw aborted(signal);
  const run = clipRun(options, live);
  const { from, to } = clipSpan(options);
  const kinds = { 'video/mp4': 'mp4', 'video/webm': 'webm' };
  if (given(options.type) && !kinds[options.type]) throw new Error(`a clip is video/mp4 or video/webm, not ${options.type}`);
  const encoding = given(options.type) ? await encodingFor(kinds[options.type]) : await bestEncoding();
  const progress = typeof options.onProgress === 'function' ? options.onProgress : () => {};
  const total = to - from + 1;
  const writer = new VideoWriter({
    encoding,
    onPicture: (count) => progress(Math.min(count / total, 0.99)),
  });
  const path = `/out/clip.${encoding.extension}`;
  const runOptions = {
    // Its standard error is the clip's failure, if any: nothing of a clip that is made goes to the
    // console (it ends with "stopped after T retraces").
    seed: run.seed, keys: run.keys, trace: false, echo: false,
    args: ['--from', String(from), '--to', String(to), '--record', path, '--max-retraces', String(to)],
  };
  if (given(run.latency)) runOptions.latency = run.latency;
  progress(0);
  const made = runHeadless(runOptions, null, { zuvVideo: writer });
  made.catch(() => {});  // given up on when cancelled: what becomes of it then is not asked
  let result;
  if (signal) {
    let onAbort;
    const cancelled = new Promise((resolve, reject) => {
      onAbort = () => {
        // The run hears of it at its next picture and ends; the clip is given up at once.
        writer.cancel('cancelled');
        reject(aborted(signal));
      };
      signal.addEventListener('abort', onAbort, { once: true });
    });
    try {
      result = await Promise.race([made, cancelled]);
    } finally {
      signal.removeEventListener('abort', onAbort);
    }
  } else {
    result = await made;
  }
  const ok = result.status === 0 || result.status === kRetraceLimitStatus;
  if (!ok || writer.bytes === null) {
    const said = result.stderr.split('\n').filter((line) => line !== '').pop();
    throw new Error(said ? said.replace(/^zuv-intro: /, '') : `the clip's run ended with status ${result.status}`);
  }
  progress(1);
  const bytes = writer.bytes;
  bytes.type = encoding.type;
  bytes.extension = encoding.extension;
  bytes.name = clipName(from, from + writer.pictures - 1, encoding.extension);
  bytes.pictures = writer.pictures;
  return bytes;
}

// A clip as a file.
function clipFile(bytes) {
  return new File([bytes], bytes.name, { type: bytes.type });
}

// Whether the clip goes to the device's share sheet: on a touch screen whose browser shares files
// (Web Share); elsewhere it is downloaded.
export function canShareClip(bytes, view = globalThis) {
  const nav = view.navigator;
  const touch = view.matchMedia ? view.matchMedia('(pointer: coarse)').matches : false;
  return Boolean(touch && nav && nav.share && nav.canShare && nav.canShare({ files: [clipFile(bytes)] }));
}

// The share sheet with the clip (within a gesture: a browser shares only then). Resolves to
// whether it was shared (false: the viewer closed the sheet).
export async function shareClip(bytes, view = globalThis) {
  try {
    await view.navigator.share({ files: [clipFile(bytes)], title: bytes.name });
    return true;
  } catch (error) {
    if (error.name === 'AbortError') return false;
    throw error;
  }
}

// The clip downloaded under its name.
export function downloadClip(bytes, doc = document) {
  const url = URL.createObjectURL(clipFile(bytes));
  const link = doc.createElement('a');
  link.href = url;
  link.download = bytes.name;
  link.hidden = true;
  doc.body.appendChild(link);
  link.click();
  link.remove();
  // The download has its own copy by then.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
