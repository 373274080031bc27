// The page's controls, wired to a player: the screen (a focusable element that takes the intro's
// keys while it has the focus; a click or a tap starts the intro, a tap is a key), the keys a
// touch screen lacks, the buttons, and the page's own shortcuts, which the intro never sees.

// Keys the browser keeps for itself: they never reach the intro.
function browserKey(event) {
  if (event.metaKey || event.code === 'F11' || event.code === 'F12') return true;
  return event.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'Tab'].includes(event.code);
}

// The key a tap on the screen is for the intro: Enter, the natural "any key" (it ends scene one
// and goes on to scene two, as a key with a character does; Esc has its own key beside it).
const kTapKey = { code: 'Enter' };

// `elements`: {stage, fullscreen, screenshot, mute, pause, again, keys: [on-screen key buttons
// with data-code]}; `player` the page's player.
export function wireControls(player, elements) {
  const { stage, again } = elements;
  const doc = stage.ownerDocument;
  // Full screen: the screen alone; on a touch screen with its keys and buttons, which it needs.
  const fullscreenTarget = () => (matchMedia('(pointer: coarse)').matches
    ? (elements.player || stage) : stage);
  const toggleFullscreen = () => {
    if (doc.fullscreenElement) doc.exitFullscreen();
    else fullscreenTarget().requestFullscreen().catch(() => {});
  };
  const toggleMute = () => player.setMuted(!player.muted);
  const togglePause = () => (player.holds.user ? player.resume() : player.pause());
  const runAgain = () => {
    stage.focus({ preventScroll: true });
    player.again();
  };
  const start = () => {
    stage.focus({ preventScroll: true });
    player.go();
  };
  // A key for the intro from the page's own controls (a tap, an on-screen key).
  const introKey = (key) => {
    if (player.state.phase === 'ready') start();
    else if (player.live && player.live.startAsked && !player.state.paused) player.live.key(key);
  };

  elements.fullscreen.addEventListener('click', toggleFullscreen);
  elements.mute.addEventListener('click', toggleMute);
  elements.pause.addEventListener('click', togglePause);
  elements.screenshot.addEventListener('click', () => player.screen.save());
  again.addEventListener('click', runAgain);
  for (const button of elements.keys) {
    button.addEventListener('click', () => introKey({ code: button.dataset.code }));
  }
  // The screen: a click or a tap starts the intro; then a tap (touch, pen) is a key for it. A
  // mouse's click only gives the screen the focus: whoever has a mouse has keys.
  stage.addEventListener('click', (event) => {
    if (player.state.phase === 'ready') start();
    else if (event.pointerType === 'touch' || event.pointerType === 'pen') introKey(kTapKey);
  });

  doc.addEventListener('keydown', (event) => {
    if (browserKey(event)) return;
    // The page's own keys, wherever the focus is; the window's Alt+Enter, Ctrl+F5, Alt+Pause.
    const alt = event.altKey && !event.ctrlKey;
    const shortcut = (alt && (event.code === 'Enter' || event.code === 'NumpadEnter')) ? toggleFullscreen
      : (event.ctrlKey && !event.altKey && event.code === 'F5') ? () => player.screen.save()
        : (alt && event.code === 'Pause') ? togglePause
          : (alt && event.code === 'KeyM') ? toggleMute
            : (alt && event.code === 'KeyR') ? runAgain : null;
    if (shortcut) {
      event.preventDefault();
      if (!event.repeat) shortcut();
      return;
    }
    // The intro's keys only while the screen has the focus (at the prompt, also while nothing
    // has it); Tab leaves the screen for the controls, whose own keys stay theirs.
    const onScreen = event.target === stage;
    const nowhere = event.target === doc.body || event.target === doc.documentElement;
    if (event.code === 'Tab' || !(onScreen || (nowhere && player.state.phase === 'ready'))) return;
    event.preventDefault();
    if (player.state.phase === 'ready') {
      start();  // the key that starts the intro is not the intro's
      return;
    }
    const live = player.live;
    if (live && live.startAsked && !player.state.paused) live.key(event);
  });

  // The buttons follow the player.
  const show = () => {
    const { muted, state } = player;
    elements.mute.setAttribute('aria-pressed', String(muted));
    elements.mute.textContent = muted ? 'Unmute' : 'Mute';
    elements.pause.setAttribute('aria-pressed', String(state.paused));
    elements.pause.textContent = state.paused ? 'Resume' : 'Pause';
  };
  player.onChange = show;
  show();
}
