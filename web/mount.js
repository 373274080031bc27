// The whole player (screen, on-screen keys, buttons) built inside any element of any page: as
// many as asked, each with its own runs (every run is its own instance of the program). Its
// elements carry classes, not ids, and its style is scoped to them.
import { wireClip } from './clipbar.js';
import { wireControls } from './controls.js';
import { Player } from './player.js';
import { siteUrl } from './loader.js';
import { TimeControls } from './timecontrols.js';

const kStyle = `
.zuv-player { display: flex; flex-direction: column; height: 100%; min-height: 12em; background: #000;
  color: #aaa; font: 14px/1.4 system-ui, sans-serif; box-sizing: border-box; }
.zuv-player .zuv-stage { position: relative; flex: 1 1 auto; min-height: 0; background: #000; cursor: pointer;
  touch-action: manipulation; -webkit-tap-highlight-color: transparent; container-type: size; }
.zuv-player .zuv-stage:focus { outline: none; }
/* The focus ring beneath the picture, round it (over it, it is drawn again at every frame). */
.zuv-player .zuv-stage > .ring { display: none; position: absolute; margin: -2px;
                                 border: 2px solid #7ab8ff; pointer-events: none; }
.zuv-player .zuv-stage:focus-visible > .ring[style] { display: block; }
.zuv-player canvas { display: block; position: absolute; }
.zuv-player .zuv-start { position: absolute; left: 0; right: 0; bottom: 12%; margin: auto; width: max-content;
  min-width: min(17em, 90%); box-sizing: border-box;
  max-width: 90%; padding: .5em 1em; background: rgba(0, 0, 0, .75); color: #ddd; border: 1px solid #555;
  font-size: 1.2em; text-align: center; white-space: pre-line; }
/* A link's moment: Play by the picture's lower left corner, under it where there is room. */
.zuv-player .zuv-start.moment { --tall: 2.2em; left: calc((100cqw - min(100cqw, 400cqh / 3)) / 2 + .5em);
  right: auto; top: min(calc((100cqh + min(100cqh, 75cqw)) / 2 + .5em), calc(100cqh - var(--tall) - .5em));
  bottom: auto; height: var(--tall); margin: 0; min-width: 0; padding: 0 .8em; font-size: 1em; display: flex;
  align-items: center; }
.zuv-player .zuv-start.moment::before { content: '\\25b6\\a0' / ''; }
.zuv-player .zuv-controls { flex: none; display: flex; flex-wrap: wrap; gap: .4em .5em; align-items: center;
  justify-content: center; padding: .3em .5em; }
.zuv-player .zuv-controls button { background: #222; color: #ccc; border: 1px solid #444; padding: .3em .8em;
  font: inherit; cursor: pointer; white-space: nowrap; touch-action: manipulation; }
.zuv-player .zuv-controls button:focus-visible, .zuv-player .zuv-linkfield:focus-visible {
  outline: 2px solid #7ab8ff; outline-offset: 1px; }
.zuv-player .zuv-status { min-width: 8em; text-align: center; }
/* Save clip: its panel a row of the bar of its own. */
.zuv-player .zuv-clippanel { flex-basis: 100%; display: flex; flex-wrap: wrap; gap: .4em .5em;
  align-items: center; justify-content: center; }
.zuv-player .zuv-clipprogress { width: 8em; accent-color: #7ab8ff; }
.zuv-player .zuv-linkfield { width: min(24em, 100%); box-sizing: border-box; background: #111; color: #ddd;
  border: 1px solid #555; font: inherit; padding: .2em .4em; }
/* The timeline: the track is where a pointer seeks, the rail in it the bar that is seen, with the
   marks and the head in its box. */
.zuv-player .zuv-timeline { flex: none; display: flex; gap: .8em; align-items: center; height: 1.6em;
  padding: .2em 1em 0; }
.zuv-player .zuv-timeline:focus { outline: none; }
.zuv-player .zuv-timeline .track { position: relative; flex: 1; align-self: stretch; cursor: pointer;
  touch-action: none; }
.zuv-player .zuv-timeline .rail { position: absolute; left: 0; right: 0; top: 0; bottom: 0; height: .9em;
  margin: auto 0; background: #1a1a1a; border: 1px solid #333; container-type: inline-size; }
.zuv-player .zuv-timeline:focus-visible .rail { outline: 2px solid #7ab8ff; outline-offset: 1px; }
.zuv-player .zuv-timeline .run { position: absolute; left: 0; top: 0; bottom: 0; background: #2c3a4a; }
.zuv-player .zuv-timeline .span { position: absolute; top: -.2em; bottom: -.2em;
  background: rgba(122, 184, 255, .3); border: 1px solid #7ab8ff; box-sizing: border-box; pointer-events: none; }
.zuv-player .zuv-timeline .marks { position: absolute; inset: 0; pointer-events: none; }
.zuv-player .zuv-timeline .mark { position: absolute; top: 0; bottom: 0; width: 1px; background: #567; }
.zuv-player .zuv-timeline .mark.caption { top: 55%; }
.zuv-player .zuv-timeline .mark.scene, .zuv-player .zuv-timeline .mark.end { top: -.3em; bottom: -.3em;
  width: 2px; margin-left: -1px; background: #9ab; }
.zuv-player .zuv-timeline .mark.key { top: auto; bottom: -.45em; width: .3em; height: .3em;
  margin-left: -.15em; background: #c93; border-radius: 50%; }
.zuv-player .zuv-timeline .head { position: absolute; left: 0; top: 0; bottom: 0; width: 2px; margin-left: -1px;
  background: #eee; pointer-events: none; will-change: transform; }
.zuv-player .zuv-timeline .when { min-width: 9em; font-variant-numeric: tabular-nums; color: #bbb;
  white-space: nowrap; }
.zuv-player .zuv-keys { display: none; }
/* A finger's targets: every control, the slider and the timeline at least 44 CSS px each way. */
@media (pointer: coarse) {
  .zuv-player .zuv-keys { display: flex; }
  .zuv-player .zuv-controls button { min-height: 44px; min-width: 44px; }
  .zuv-player .zuv-keys button { min-width: 6em; }
  .zuv-player .zuv-volume { height: 44px; margin: 0; }
  .zuv-player .zuv-linkfield { min-height: 44px; }
  .zuv-player .zuv-timeline { height: 44px; padding-top: 0; }
  .zuv-player .zuv-start.moment { --tall: 44px; }
}
/* Full screen on a phone on its side: the picture takes the height the timeline leaves, the keys and
   the buttons a column beside it. */
@media (pointer: coarse) and (orientation: landscape) and (max-height: 540px) {
  .zuv-player:fullscreen { display: grid; grid-template-columns: minmax(0, calc((100dvh - 44px) * 4 / 3)) minmax(0, 1fr);
    grid-template-rows: auto minmax(0, 1fr) auto; grid-template-areas: "stage keys" "stage bar" "timeline timeline"; }
  .zuv-player:fullscreen .zuv-stage { grid-area: stage; }
  .zuv-player:fullscreen .zuv-keys { grid-area: keys; }
  .zuv-player:fullscreen .zuv-bar { grid-area: bar; align-content: flex-start; }
  .zuv-player:fullscreen .zuv-timeline { grid-area: timeline; }
}
/* The live region a screen reader reads (narration.js): unseen. */
.zuv-player .zuv-narration { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);
  white-space: nowrap; }
.zuv-player [hidden] { display: none !important; }
`;

const kMarkup = `
<div class="zuv-stage" tabindex="0" role="application"
     aria-label="The intro's screen: while it has the focus, keys go to the intro; a click or a tap starts it">
  <div class="ring"></div>
  <canvas width="4" height="3"></canvas>
  <div class="zuv-start">Loading...</div>
</div>
<div class="zuv-narration" role="log" aria-live="polite" aria-label="What the intro shows"></div>
<div class="zuv-timeline"></div>
<div class="zuv-keys zuv-controls" role="group" aria-label="Keys for the intro">
  <button type="button" data-code="Enter">Enter</button>
  <button type="button" data-code="Escape">Esc</button>
</div>
<div class="zuv-bar zuv-controls">
  <button type="button" class="zuv-pause" aria-pressed="false">Pause</button>
  <button type="button" class="zuv-fullscreen">Full screen</button>
  <button type="button" class="zuv-screenshot">Screenshot</button>
  <button type="button" class="zuv-mute" aria-pressed="false">Mute</button>
  <input type="range" class="zuv-volume" min="0" max="100" step="5" value="100" aria-label="Volume">
  <button type="button" class="zuv-copylink" title="a link to this moment: the run's seed, its keys and the retrace shown">Copy link</button>
  <span class="zuv-linksaid" role="status"></span>
  <input type="text" class="zuv-linkfield" readonly aria-label="The link to this moment" hidden>
  <button type="button" class="zuv-clip" aria-expanded="false" title="a span of the run saved as a video: choose it with this scene, the last 10 s, a drag with Shift on the timeline, or [ and ] on it">Clip</button>
  <div class="zuv-clippanel" role="group" aria-label="Save clip" hidden>
    <span class="zuv-clipspan"></span>
    <button type="button" class="zuv-clipscene" title="the scene shown, from its start to the next">This scene</button>
    <button type="button" class="zuv-cliplast" title="the 10 s up to the moment shown">Last 10 s</button>
    <button type="button" class="zuv-clipsave">Save clip</button>
    <progress class="zuv-clipprogress" max="1" value="0" aria-label="Saving the clip" hidden></progress>
    <button type="button" class="zuv-clipcancel" hidden>Cancel</button>
    <button type="button" class="zuv-clipshare" hidden>Share clip</button>
    <span class="zuv-clipsaid" role="status"></span>
  </div>
  <span class="zuv-status" aria-live="polite"></span>
  <button type="button" class="zuv-again" hidden>Run again</button>
</div>`;

function addStyle(doc) {
  if (doc.querySelector('style[data-zuv-player]')) return;
  const style = doc.createElement('style');
  style.dataset.zuvPlayer = '';
  style.textContent = kStyle;
  doc.head.appendChild(style);
}

// Builds the player inside `element` (it takes the element's size: give it one, e.g. 640x520)
// and opens its own run with `options` (seed, keys, headless, data, args as zuv.run takes them).
// Resolves nothing; returns the player's handle: {element, state, run(options), pause(), resume(),
// seek(retrace), link(), screenshot(), stop(), unmount(), speaker, player, time}. A player whose
// element leaves the document stops (its run ends, its program and its sound are let go); put
// back, it offers Run again.
export function mount(element, options = {}) {
  if (!element || typeof element.appendChild !== 'function' || !element.ownerDocument) {
    throw new TypeError('zuv.mount needs an element of a page to build the player in');
  }
  if (element.querySelector('.zuv-player')) {
    throw new Error('zuv.mount: this element holds a player already');
  }
  const doc = element.ownerDocument;
  addStyle(doc);
  const root = doc.createElement('div');
  root.className = 'zuv-player';
  root.innerHTML = kMarkup;
  element.appendChild(root);
  const one = (name) => root.querySelector(`.zuv-${name}`);
  const player = new Player({ canvas: root.querySelector('canvas'), start: one('start'),
                              status: one('status'), again: one('again'),
                              narration: one('narration') }, options);
  wireControls(player, {
    player: root, stage: one('stage'), fullscreen: one('fullscreen'), screenshot: one('screenshot'),
    mute: one('mute'), pause: one('pause'), again: one('again'), volume: one('volume'),
    keys: [...root.querySelectorAll('.zuv-keys button')], scope: root,
  });
  // Its own runs' own defaults write no trace: a run that writes one cannot seek.
  player.defaults = { trace: false, ...options };
  const time = new TimeControls(player, one('timeline'), siteUrl('index.html'),
                                { said: one('linksaid'), field: one('linkfield') });
  one('copylink').addEventListener('click', () => time.copyLink());
  wireClip(player, time, {
    toggle: one('clip'), panel: one('clippanel'), span: one('clipspan'), scene: one('clipscene'),
    last: one('cliplast'), save: one('clipsave'), cancel: one('clipcancel'),
    progress: one('clipprogress'), share: one('clipshare'), said: one('clipsaid'),
  });
  player.open();
  const handle = handleOf(player, root, time);
  const gone = new MutationObserver(() => {
    if (!root.isConnected && player.state.phase !== 'stopped') player.stop();
  });
  gone.observe(doc, { childList: true, subtree: true });
  const unmount = handle.unmount;
  handle.unmount = () => {
    gone.disconnect();
    unmount();
  };
  return handle;
}

// What a script holds of a player.
export function handleOf(player, element, time = null) {
  return {
    element,
    player,
    time,
    get state() { return player.state; },
    get speaker() { return player.speaker; },
    // A live run on this player at once; resolves at its end (as zuv.run does).
    run: async (options = {}) => (await player.begin(options, false)).ended,
    pause: () => player.pause(),
    resume: () => player.resume(),
    seek: (retrace) => (time ? time.seek(retrace) : Promise.reject(new Error('no timeline'))),
    link: () => (time ? time.link() : null),
    screenshot: () => player.screen.screenshot(),
    // Ends the run and lets go of its program and sound (Run again, or run(), starts anew).
    stop: () => player.stop(),
    // stop(), and the player taken out of the page: the handle is done with.
    unmount: () => {
      player.unmount();
      element.remove();
    },
  };
}
