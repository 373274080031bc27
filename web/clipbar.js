// The page's Save clip, wired to a player and its timeline: a span of the live run chosen on the
// timeline (a drag with Shift; [ and ] while it has the focus) or by the panel's buttons (the scene
// shown, the last 10 s), saved as a video with a progress bar and Cancel; offered to the device's
// share sheet on a touch screen that shares files, downloaded elsewhere.
import { canShareClip, clipSpan, downloadClip, makeClip, shareClip } from './clip.js';
import { kSecondRetraces, whenText } from './moment.js';
import { timelineMarks } from './timeline.js';

const kLastSeconds = 10;

// The scene that retrace `at` is in, by the timeline's marks: from its start to the retrace before
// the next scene (or the end), else to `last`.
export function sceneSpan(marks, at, length) {
  const starts = marks.filter((mark) => mark.kind === 'scene' || mark.kind === 'end')
    .map((mark) => mark.retrace);
  const from = Math.max(1, ...starts.filter((retrace) => retrace <= at));
  const next = starts.filter((retrace) => retrace > from);
  const to = next.length > 0 ? Math.min(...next) - 1 : length;
  return { from, to: Math.max(from, to) };
}

// `elements`: {toggle (the Clip button), panel, span (its text), scene, last, save, cancel,
// progress, share, said}; `time` the player's time controls (its timeline and live run).
export function wireClip(player, time, elements) {
  const { toggle, panel, save, cancel, progress, share, said } = elements;
  const timeline = time.timeline;
  let span = null;
  let saving = null;  // {controller} while a clip is being made
  let ready = null;   // a clip made, to share

  const say = (text) => { said.textContent = text; };
  const show = () => {
    const open = !panel.hidden;
    toggle.setAttribute('aria-expanded', String(open));
    if (timeline) timeline.showSpan(open ? span : null);
    elements.span.textContent = span
      ? `${whenText(span.from)} to ${whenText(span.to)} (${((span.to - span.from + 1) / 70.086).toFixed(1)} s)`
      : 'no span';
    save.disabled = saving !== null || span === null;
    progress.hidden = saving === null;
    cancel.hidden = saving === null;
    share.hidden = ready === null;
  };
  const choose = (from, to) => {
    try {
      span = clipSpan({ from, to });
      ready = null;
      say('');
    } catch (error) {
      say(error.message);
    }
    panel.hidden = false;
    show();
  };
  const sceneShown = () => {
    const at = Math.max(1, player.state.retrace);
    if (!timeline) return choose(at, at);
    // A scene whose end has not come yet: so far.
    const { from, to } = sceneSpan(timelineMarks(timeline.model.events.values()), at,
                                   Math.max(at, timeline.model.reached));
    return choose(from, to);
  };
  const lastSeconds = () => {
    const to = Math.max(1, player.state.retrace);
    choose(Math.max(1, to - kLastSeconds * kSecondRetraces + 1), to);
  };

  toggle.addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    if (!panel.hidden && span === null) sceneShown();
    show();
  });
  elements.scene.addEventListener('click', sceneShown);
  elements.last.addEventListener('click', lastSeconds);
  if (timeline) timeline.onSpan = choose;

  save.addEventListener('click', async () => {
    if (saving || !span) return;
    const live = time.run && ['running', 'ended'].includes(player.state.phase) ? time.run.savedRun() : null;
    if (!live) {
      say('No clip: the run has not started');
      return;
    }
    const controller = new AbortController();
    saving = { controller };
    ready = null;
    progress.value = 0;
    say('Saving the clip...');
    show();
    cancel.focus();
    try {
      const bytes = await makeClip({ ...span, signal: controller.signal,
                                     onProgress: (p) => { progress.value = p; } }, live);
      const size = `${(bytes.length / 1e6).toFixed(1)} MB`;
      if (canShareClip(bytes, player.doc.defaultView)) {
        ready = bytes;
        say(`The clip is ready: ${bytes.name}, ${size}`);
      } else {
        downloadClip(bytes, player.doc);
        say(`Saved ${bytes.name}, ${size}`);
      }
    } catch (error) {
      say(error.name === 'AbortError' ? 'The clip was cancelled' : `No clip: ${error.message}`);
    } finally {
      saving = null;
      show();
      (ready ? share : save).focus();
    }
  });
  cancel.addEventListener('click', () => { if (saving) saving.controller.abort(); });
  share.addEventListener('click', async () => {
    if (!ready) return;
    try {
      if (await shareClip(ready, player.doc.defaultView)) say(`Shared ${ready.name}`);
    } catch (error) {
      // Sharing refused: the file is downloaded instead.
      downloadClip(ready, player.doc);
      say(`Saved ${ready.name}`);
    }
  });
  show();
}
