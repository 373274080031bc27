// The page's controls: the buttons, the prompt and the keys, wired to a player.

// Keys the browser keeps for itself: they never reach the intro.
function browserKey(event) {
  if (event.metaKey || event.code === 'F11' || event.code === 'F12') return true;
  return event.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'Tab'].includes(event.code);
}

// `elements`: {stage, start, fullscreen, screenshot, mute, again, buttons: [all the buttons]};
// `keys`: the element whose keys are the intro's (the document).
export function wireControls(player, elements, keys) {
  const { stage, start, again } = elements;
  const doc = stage.ownerDocument;
  const toggleFullscreen = () => {
    if (doc.fullscreenElement) doc.exitFullscreen();
    else stage.requestFullscreen().catch(() => {});
  };
  elements.fullscreen.addEventListener('click', toggleFullscreen);
  elements.mute.addEventListener('click', (event) => {
    const muted = !player.muted;
    player.setMuted(muted);
    event.currentTarget.setAttribute('aria-pressed', String(muted));
    event.currentTarget.textContent = muted ? 'Unmute' : 'Mute';
  });
  elements.screenshot.addEventListener('click', () => player.screen.save());
  again.addEventListener('click', () => player.again());
  // Every key is the intro's: a button keeps no focus that Enter or Space would press again.
  for (const button of elements.buttons) {
    button.addEventListener('click', () => button.blur());
  }
  start.addEventListener('click', () => player.go());
  keys.addEventListener('keydown', (event) => {
    if (browserKey(event)) return;
    event.preventDefault();
    // The window's own keys, which never reach the intro: Alt+Enter, Ctrl+F5.
    if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.ctrlKey && !event.altKey && event.code === 'F5') {
      if (!event.repeat) player.screen.save();
      return;
    }
    const live = player.live;
    if (!live) return;
    if (!live.startAsked) {
      player.go();  // the key that starts the intro is not the intro's
      return;
    }
    live.key(event);
  });
}
