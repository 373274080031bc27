// The page's controls, wired to a player: the screen (a focusable element that takes the intro's
// keys while it has the focus; a click or a tap starts the intro, a tap is a key), the keys a
// touch screen lacks, the buttons, and the page's own shortcuts, which the intro never sees.

import { kPlayLabel } from './player.js';
import { kHostActions } from './tables.js';

// Keys the browser keeps for itself: they never reach the intro.
function browserKey(event) {
  if (event.metaKey || event.code === 'F11' || event.code === 'F12') return true;
  return event.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'Tab'].includes(event.code);
}

// Whether `held` ('yes', 'no', 'either': a kHostActions modifier) holds for a modifier `down`.
const heldAs = (held, down) => held === 'either' || (held === 'yes') === down;

// The page's action the key `event` stands for (one of kHostActions, the window's table too), or
// null for a key of the intro's. A browser reports AltGr as Ctrl and Alt: an action held with Alt
// never takes Ctrl here.
function hostAction(event) {
  for (const action of kHostActions) {
    if (!action.page || !action.codes.includes(event.code)) continue;
    const ctrl = action.alt === 'yes' ? 'no' : action.ctrl;
    if (heldAs(action.alt, event.altKey) && heldAs(ctrl, event.ctrlKey)) return action;
  }
  return null;
}

// A host action's keys as aria-keyshortcuts writes them ("Alt+Pause", "Control+F5", "Alt+M").
function ariaKeys(action) {
  const key = action.codes[0].replace(/^Key([A-Z])$/, '$1').replace(/^Digit([0-9])$/, '$1');
  return `${action.alt === 'yes' ? 'Alt+' : ''}${action.ctrl === 'yes' ? 'Control+' : ''}${key}`;
}

// Says on each of the page's controls for a host action which keys do it, from the one table.
function labelKeys(controls) {
  for (const [control, names] of controls) {
    if (!control) continue;
    const found = names.map((name) => kHostActions.find((action) => action.name === name));
    control.setAttribute('aria-keyshortcuts', found.map(ariaKeys).join(' '));
    control.title = found.length === 1 ? `${found[0].keys}: ${found[0].help}`
      : found.map((action) => `${action.keys}: ${action.help}`).join('; ');
  }
}

// The key a tap on the screen is for the intro: Enter, the natural "any key" (it ends scene one
// and goes on to scene two, as a key with a character does; Esc has its own key beside it).
const kTapKey = { code: 'Enter' };

// `elements`: {stage, fullscreen, screenshot, mute, pause, again, keys: [on-screen key buttons
// with data-code], volume (a range input 0-100, optional), scope (optional: the player's element,
// where one of several players on a page takes its keys only while the focus is inside it)};
// `player` the page's player.
export function wireControls(player, elements) {
  const { stage, again, scope } = elements;
  const doc = stage.ownerDocument;
  // Full screen: the screen alone; on a touch screen with its keys and buttons, which it needs.
  const fullscreenTarget = () => (matchMedia('(pointer: coarse)').matches
    ? (elements.player || stage) : stage);
  // A page embedded without the right to go full screen (an iframe without
  // allow="fullscreen") says so, rather than doing nothing.
  const fullscreenRefused = () => {
    player.view.status.textContent = 'Full screen is not allowed here';
    player.view.status.title = 'The page that embeds this one does not allow full screen ' +
      '(an iframe needs allow="fullscreen")';
  };
  const toggleFullscreen = () => {
    if (doc.fullscreenElement) doc.exitFullscreen();
    else if (!doc.fullscreenEnabled) fullscreenRefused();
    else fullscreenTarget().requestFullscreen().catch(fullscreenRefused);
  };
  const toggleMute = () => player.setMuted(!player.muted);
  // Volume: the slider's position squared is the gain, so that its steps sound about even.
  const volumeStep = (by) => player.setVolume(Math.min(1, Math.max(0, Math.round((Math.sqrt(player.volume) + by) * 20) / 20)) ** 2);
  const togglePause = () => (player.holds.user ? player.resume() : player.pause());
  const runAgain = () => {
    stage.focus({ preventScroll: true });
    player.again();
  };
  const start = () => {
    stage.focus({ preventScroll: true });
    player.go();
  };
  // At the prompt, or loading on the way to it: the next click, tap or key starts the intro.
  const atPrompt = () => player.state.phase === 'ready' || player.state.phase === 'loading';
  // A key for the intro from the page's own controls (a tap, an on-screen key).
  const introKey = (key) => {
    if (atPrompt()) start();
    else if (player.live && player.live.startAsked && !player.state.paused) player.live.key(key);
  };

  // What each of the page's host actions does.
  const actions = {
    fullscreen: toggleFullscreen,
    screenshot: () => player.screen.save(),
    pause: togglePause,
    mute: toggleMute,
    louder: () => volumeStep(0.1),
    softer: () => volumeStep(-0.1),
    runAgain,
  };

  labelKeys([[elements.fullscreen, ['fullscreen']], [elements.screenshot, ['screenshot']],
    [elements.pause, ['pause']], [elements.mute, ['mute']], [again, ['runAgain']],
    [elements.volume, ['louder', 'softer']]]);
  elements.fullscreen.addEventListener('click', toggleFullscreen);
  elements.mute.addEventListener('click', toggleMute);
  if (elements.volume) {
    elements.volume.addEventListener('input', () => player.setVolume((Number(elements.volume.value) / 100) ** 2));
  }
  elements.pause.addEventListener('click', togglePause);
  elements.screenshot.addEventListener('click', () => player.screen.save());
  again.addEventListener('click', runAgain);
  for (const button of elements.keys) {
    button.addEventListener('click', () => introKey({ code: button.dataset.code }));
  }
  // The screen: a click or a tap starts the intro; then a tap (touch, pen) is a key for it. A
  // mouse's click only gives the screen the focus: whoever has a mouse has keys.
  stage.addEventListener('click', (event) => {
    if (atPrompt() || player.atMoment) start();
    else if (event.pointerType === 'touch' || event.pointerType === 'pen') introKey(kTapKey);
  });

  doc.addEventListener('keydown', (event) => {
    if (browserKey(event)) return;
    // One of several players: only the keys of its own element.
    const nowhere = event.target === doc.body || event.target === doc.documentElement;
    if (scope && !scope.contains(event.target) && !(nowhere && scope === doc.body)) return;
    // The page's own keys, wherever the focus is (a held one acts once).
    const action = hostAction(event);
    if (action) {
      event.preventDefault();
      if (!event.repeat) actions[action.name]();
      return;
    }
    // The intro's keys only while the screen has the focus (at the prompt, also while nothing
    // has it); Tab leaves the screen for the controls, whose own keys stay theirs.
    const onScreen = event.target === stage;
    if (event.code === 'Tab' || !(onScreen || (nowhere && atPrompt()))) return;
    event.preventDefault();
    if (atPrompt() || player.atMoment) {
      start();  // the key that starts the intro (or plays a link's moment) is not the intro's
      return;
    }
    const live = player.live;
    if (live && live.startAsked && !player.state.paused) live.key(event);
  }, { signal: player.listening.signal });

  // The buttons follow the player.
  const show = () => {
    const { muted, state } = player;
    elements.mute.setAttribute('aria-pressed', String(muted));
    elements.mute.textContent = muted ? 'Unmute' : 'Mute';
    elements.pause.setAttribute('aria-pressed', String(state.paused));
    elements.pause.textContent = state.paused ? kPlayLabel : 'Pause';
    if (elements.volume) {
      elements.volume.value = String(Math.round(Math.sqrt(player.volume) * 100));
      elements.volume.setAttribute('aria-valuetext', `${elements.volume.value} %`);
    }
  };
  player.onChange = show;
  show();
}
