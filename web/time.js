// The page's time in the viewer's hands: the timeline of the live run, seeking it (zuv.seek), and
// the link to the moment shown (Copy link), wired to a player.
import { momentLink, parseSavedRun, scriptKeys, whenText } from './moment.js';
import { Seeker, Timeline } from './timeline.js';

// How often the timeline asks the run for its keys while it plays (they come from the viewer):
// as often as it follows the run.
const kKeysEveryMs = 1000;
// A seek that takes longer than this says where it goes and how far it is, at most this often.
const kSeekSaidEveryMs = 250;
// How long "Link copied" stays said.
const kSaidMs = 5000;

// The keys of a run's saved form, every one it pressed and its script's still to come (null
// before it has begun).
function keysOf(run) {
  const text = run.script();
  const saved = text && parseSavedRun(text);
  return saved ? saved.keys : null;
}

export class Moments {
  // `timeline`: the timeline's element (null: none, seeking still works); `linkPage`: the page
  // links lead to (the page itself; a player built into another page: the site's own page);
  // `linkView`: where Copy link says what it did ({said: a live region, field: a text input that
  // shows a link the clipboard refused}; optional).
  constructor(player, timeline, linkPage = null, linkView = null) {
    this.player = player;
    this.linkPage = linkPage;
    this.linkView = linkView;
    // Esc on the timeline gives the keys back to the screen (the canvas's stage).
    const toScreen = () => player.view.canvas.parentElement.focus({ preventScroll: true });
    this.timeline = timeline ? new Timeline(timeline, (retrace) => this.seek(retrace), toScreen) : null;
    this.run = null;
    this.seeker = null;
    this.before = new Map();
    this.keysText = null;
    this.keysAt = 0;
    this.landing = null;  // a seek's landing whose screen is still to be drawn
    player.onRun = (run) => this.follow(run);
    // The idle screen's blinking cursor is no moment of the run: the timeline stays as it is
    // (touched at every blink, it cost a page at its prompt half as much CPU again: 0.7 s per
    // 30 s).
    player.onDraw = (retrace, blink) => {
      if (this.landing && !blink) this.land(retrace);
      if (!this.timeline || blink) return;
      this.timeline.shown(retrace);
      if (performance.now() - this.keysAt >= kKeysEveryMs) this.showKeys();
    };
  }

  // A new live run: its timeline starts empty (a seek after the end goes on with the same run's),
  // its seeks are its own.
  follow(run) {
    if (this.seeker) this.seeker.ended();
    const carry = this.carry;
    this.carry = null;
    this.run = run;
    this.runEnded = false;
    this.before = new Map();
    this.keysBefore = null;
    this.landing = null;
    const seeker = this.seeker = new Seeker((retrace) => run.seek(retrace));
    this.keysText = null;
    if (this.timeline) {
      this.timeline.reset();
      if (carry) Object.assign(this.timeline.model, carry, { shown: 0 });
      this.timeline.script(scriptKeys(run.options.keys === 'auto' ? '' : run.options.keys));
    }
    // A run that starts at a moment lands there as a seek does.
    if (run.options.startAt !== undefined && run.options.startAt !== null) {
      this.player.state.seeking = true;
      this.seekBegan = performance.now();
      this.starting = seeker.expect();
      this.starting.catch(() => {});
    }
    run.onMark = (event) => { if (this.timeline && this.run === run) this.timeline.event(event); };
    run.onSeeked = (retrace) => {
      if (this.run !== run) return;
      // With the same keys the run after the target is the one it was: its marks stay.
      const same = this.keysBefore !== null && keysOf(run) === this.keysBefore;
      if (this.timeline) this.timeline.landed(retrace, same ? new Map() : this.before);
      this.showKeys();
      // Settled once the landing's screen is drawn: the state, the link and the screen agree.
      this.landing = { sent: seeker.sent };
    };
    // The run ended on a seek's way: the seek lands on the end screen.
    run.onSeekEnded = () => { if (this.run === run) this.landing = { sent: seeker.sent, end: true }; };
    run.onReplaying = (retrace, target) => { if (this.run === run) this.replaying(retrace, target); };
    const done = () => {
      if (this.run === run) this.runEnded = true;
      this.showKeys();  // as the run ended
      if (this.run === run && this.landing && this.landing.end) return;  // lands when drawn
      seeker.ended();
      this.player.state.seeking = false;
      this.player.seeking(null);
    };
    run.ended.then(done, done);
  }

  // A seek's landing has been drawn (`retrace` the screen's): the seek resolves to it.
  land(retrace) {
    const { sent } = this.landing;
    this.landing = null;
    this.seeker.landed(retrace, sent);
    this.player.state.seeking = this.seeker.busy;
    if (!this.seeker.busy) this.player.seeking(null);
  }

  // A seek on its way has come to `retrace`: one that takes a while says where it goes.
  replaying(retrace, target) {
    const now = performance.now();
    if (now - this.seekBegan < kSeekSaidEveryMs || now - (this.seekSaidAt ?? -Infinity) < kSeekSaidEveryMs) return;
    this.seekSaidAt = now;
    this.player.seeking(`Seeking ${whenText(target)} (at ${whenText(retrace)})`);
  }

  // The keys of the run so far and those its script still holds, as timeline marks.
  showKeys() {
    this.keysAt = performance.now();
    if (!this.timeline || !this.run) return;
    const text = this.run.script();
    if (text === null || text === this.keysText) return;
    this.keysText = text;
    const saved = parseSavedRun(text);
    if (saved) this.timeline.script(scriptKeys(saved.keys));
  }

  // zuv.seek(retrace): the live run goes to that retrace (forward or back) exactly as a straight
  // run of its seed and keys shows it, paused if it was paused; resolves to the retrace landed on.
  // A seek asked while another is on its way takes its place; one past the run's end lands on
  // its end screen (and resolves to that screen's retrace); one past the last moment a run can
  // name is refused at once.
  seek(retrace) {
    const target = Number(retrace);
    if (!Number.isSafeInteger(target) || target < 0) {
      return Promise.reject(new Error(`a seek goes to a retrace number, not ${retrace}`));
    }
    if (!this.seeker || !this.run) return Promise.reject(new Error('no live run to seek'));
    const wrong = this.run.momentError('a seek to', String(target));
    if (wrong) return Promise.reject(new Error(wrong));
    if (this.runEnded) return this.seekAfterEnd(Math.max(1, target));
    if (!this.seeker.busy) {
      if (this.timeline) this.before = new Map(this.timeline.model.events);
      this.keysBefore = keysOf(this.run);
      this.seekBegan = performance.now();
    }
    this.player.state.seeking = true;
    const landed = this.seeker.seek(Math.max(1, target));
    landed.catch(() => {
      this.player.state.seeking = this.seeker.busy;
      if (!this.seeker.busy) this.player.seeking(null);
    });
    return landed;
  }

  // A seek once the run has ended: the same run (its seed, latency and keys) made again at the
  // target, paused there, its timeline kept.
  async seekAfterEnd(target) {
    const saved = parseSavedRun(this.run.script() || '');
    if (!saved) throw new Error('no live run to seek');
    if (this.timeline) this.carry = { ...this.timeline.model, events: new Map(this.timeline.model.events) };
    const options = { ...this.run.options, seed: saved.seed, latency: saved.latency, keys: saved.keys,
                      startAt: target, trace: false };
    await this.player.openAt(options);
    return this.starting;
  }

  // The link to the moment shown: the page with the run's seed, latency, keys and the retrace
  // (after the end: the end's retrace at the latest); null without a live run that has begun.
  link() {
    const text = this.run ? this.run.script() : null;
    const saved = text && parseSavedRun(text);
    if (!saved) return null;
    let t = this.player.state.retrace;
    const end = this.timeline ? this.timeline.model.ended : null;
    if (this.runEnded && end !== null) t = Math.min(t, end);
    return momentLink(this.linkPage || this.player.doc.defaultView.location.href, { ...saved, t });
  }

  // Copy link: the link to the clipboard (and zuv.state.link), and what became of it said;
  // resolves to the link.
  async copyLink() {
    const link = this.link();
    this.player.state.link = link;
    let copied = false;
    if (link) {
      try {
        await navigator.clipboard.writeText(link);
        copied = true;
      } catch (error) {
        // No clipboard here (an insecure page, no permission): the link is still in the state.
        console.warn(`the link was not copied: ${error.message}`);
      }
    }
    this.sayCopied(link, copied);
    return link;
  }

  // Copy link's answer in its live region ("Link copied", for a while); a link the clipboard
  // refused is shown in the field, selected, to be copied by hand.
  sayCopied(link, copied) {
    const { said, field } = this.linkView || {};
    if (!said) return;
    clearTimeout(this.saidTimer);
    said.textContent = !link ? 'Nothing to link: no live run has begun'
      : copied ? 'Link copied' : 'The clipboard refused: the link is selected, to copy by hand';
    if (copied) this.saidTimer = setTimeout(() => { said.textContent = ''; }, kSaidMs);
    if (!field) return;
    field.hidden = !link || copied;
    if (field.hidden) return;
    field.value = link;
    // Until the field is left: then it goes, and what was said with it.
    field.onblur = () => {
      field.hidden = true;
      said.textContent = '';
    };
    field.focus({ preventScroll: true });
    field.select();
  }
}
