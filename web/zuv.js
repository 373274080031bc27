// The script interface of the intro's page, window.zuv (also this module's exports):
//   await zuv.ready;
//   const r = await zuv.run({ seed: 1996, keys: 'auto', headless: true, shots: [1400], audio: true,
//                             data: { 'qom7.zuv': null } });
//   // r = { status, console, shots: { 1400: PNG bytes }, wav: WAV bytes, trace: [lines], ... }
// The page's parts: loader.js (the program and the data files), program.js (an instance of the
// program, a headless run), screen.js, speaker.js, live.js (a live run), player.js (a page's runs),
// narration.js (what its live region says of a run), controls.js (its buttons, prompt and keys),
// timecontrols.js (its timeline, seeks and links); clip.js and video.js (a span saved as a video).
import { makeClip } from './clip.js';
import { wireClip } from './clipbar.js';
import { wireControls } from './controls.js';
import { load } from './loader.js';
import { mount } from './mount.js';
import { Player } from './player.js';
import { runHeadless } from './program.js';
import { TimeControls } from './timecontrols.js';

let thePlayer = null;
let theTime = null;

// The page in `doc` (its elements by id: player, stage, screen, start, status, the buttons pause,
// fullscreen, screenshot, mute, again, the on-screen keys of #keys, and the live region
// narration), with its own run's
// options `defaults` (seed, keys, headless). A document without them gets the whole player built
// into its body (as zuv.mount does).
export function page(doc, defaults = {}) {
  if (!doc || typeof doc.getElementById !== 'function') {
    throw new TypeError('zuv.page needs a document (zuv.mount builds the player in an element)');
  }
  const byId = (id) => doc.getElementById(id);
  if (!['player', 'stage', 'screen', 'start', 'status', 'again', 'mute'].every(byId)) {
    const handle = mountPlayer(doc.body, defaults);
    return handle.player;
  }
  const player = thePlayer = new Player(
    { canvas: byId('screen'), start: byId('start'), status: byId('status'), again: byId('again'),
      narration: byId('narration') },
    defaults);
  zuv.state = player.state;
  // The page's own runs write no trace: a run that writes one cannot seek.
  player.defaults = { trace: false, ...defaults };
  const time = theTime = new TimeControls(player, byId('timeline'), null,
                                          { said: byId('linksaid'), field: byId('linkfield') });
  if (byId('clip')) {
    wireClip(player, time, {
      toggle: byId('clip'), panel: byId('clippanel'), span: byId('clipspan'), scene: byId('clipscene'),
      last: byId('cliplast'), save: byId('clipsave'), cancel: byId('clipcancel'),
      progress: byId('clipprogress'), share: byId('clipshare'), said: byId('clipsaid'),
    });
  }
  const copy = byId('copylink');
  if (copy) copy.addEventListener('click', () => time.copyLink());
  wireControls(player, {
    player: byId('player'), stage: byId('stage'), fullscreen: byId('fullscreen'),
    screenshot: byId('screenshot'), mute: byId('mute'), pause: byId('pause'), again: byId('again'),
    volume: byId('volume'), keys: [...doc.querySelectorAll('#keys button')],
  });
  byId('stage').focus({ preventScroll: true });
  player.open();
  return player;
}

// The whole player (screen, keys, buttons) built inside `element` of any page, with its own runs;
// as many as asked. Returns its handle: {element, state, run(options), pause(), resume(),
// screenshot(), speaker}. The first one is also the player of zuv.run, zuv.state and the rest
// where the page has none of its own.
function mountPlayer(element, options = {}) {
  const handle = mount(element, options);
  if (!thePlayer) {
    thePlayer = handle.player;
    zuv.state = thePlayer.state;
    theTime = handle.time;  // zuv.seek and zuv.link
    // Unmounted, it is no longer the page's: the next one mounted is.
    const unmount = handle.unmount;
    handle.unmount = () => {
      unmount();
      if (thePlayer === handle.player) thePlayer = theTime = null;
    };
  }
  return handle;
}

// run(options): options.headless runs on the virtual clock and resolves when done; otherwise the
// run goes live on the page (zuv.page) at once and resolves at its end. Resolves to {status,
// console, shots: {retrace: PNG bytes}, wav: WAV bytes or null, trace: [JSON lines], stderr,
// files(folder), file(name), and a headless run's moments ([{kind, retrace, a, b, text}]: the
// intro's moments it came to, kind a kMomentKind of tables.js) and ms (its wall time)}.
export async function run(options = {}) {
  if (options.headless) {
    const result = await runHeadless(options);
    delete result.module;
    return result;
  }
  if (!thePlayer) throw new Error('a live run needs a player: zuv.page(document) or zuv.mount(element) first');
  const live = await thePlayer.begin(options, false);
  return live.ended;
}

// The live run's saved form once it has begun (null at its prompt, or without a player).
function liveSavedRun() {
  if (!thePlayer || !theTime || !theTime.run) return null;
  return ['running', 'ended'].includes(thePlayer.state.phase) ? theTime.run.savedRun() : null;
}

export const zuv = {
  ready: load().then(() => undefined),
  run,
  page,
  mount: mountPlayer,
  state: null,
  // The page's pause: machine time and sound stand still, the screen stays (zuv.state.paused);
  // a hidden page is paused too, until it is shown.
  pause: () => { if (thePlayer) thePlayer.pause(); },
  resume: () => { if (thePlayer) thePlayer.resume(); },
  // The live run goes to retrace N, forward or back, exactly as a straight run shows it (paused
  // if it was): resolves to the retrace it landed on once that screen is drawn (past the run's
  // end: its end screen's); a seek asked meanwhile takes its place. A run that writes its trace
  // (zuv.run without trace: false), a recording or an unpaced one cannot seek; a moment past the
  // last a run can name (a day in) is refused.
  seek: (retrace) => (theTime ? theTime.seek(retrace) : Promise.reject(new Error('no page'))),
  // The link to the moment shown (?seed=&keys=&latency=&t=), as Copy link copies it.
  link: () => (theTime ? theTime.link() : null),
  // A span of the run as a video, as `--from --to --record` makes it natively: the live run's (its
  // seed, keys and sound latency) unless options give {seed, keys, latency}; {from, to} a retrace
  // or m:ss.cc; onProgress(0..1); signal (an AbortSignal) cancels. Resolves to the file's bytes
  // (Uint8Array) with its type, extension and name.
  clip: (options = {}) => makeClip(options, liveSavedRun()),
  // The page's screen as the window's Ctrl+F5 saves it: {retrace, raw, fourThree}.
  screenshot: () => (thePlayer ? thePlayer.screen.screenshot() : null),
  // The page's speaker (for tests): its context, stats(), muted.
  get speaker() { return thePlayer ? thePlayer.speaker : null; },
};
// A page without the program or its data still says so, not only the console.
zuv.ready.catch(() => {});
globalThis.zuv = zuv;
