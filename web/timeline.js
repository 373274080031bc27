// The timeline under the screen: the run so far and what its script still holds, with marks where
// each scene starts and each caption appears; a click, a drag or the keys seek; the retrace shown
// as m:ss.cc and its number.
import { kFiveSecondRetraces, kSecondRetraces, whenText } from './moment.js';
import { kMomentKind } from './tables.js';

const kSceneNames = ['Scene one', 'Scene two'];
// While the run plays the timeline follows it once a second, four times while it has the focus:
// each change of the page, however small, costs a browser without a GPU its whole frame's work
// (redrawn at every frame, the timeline cost the page as much again as the machine and its
// screen). A seek, a click or a key shows at once; a paused run's timeline shows its retrace.
const kFollowEveryMs = 1000;
const kFollowFocusedMs = 250;

// The marks of the timeline from the intro's moments the run reported ({kind, retrace, a, b}, kind
// a kMomentKind): the scenes' starts, the captions that appear while their scene lasts, the
// goodbye and the end, as
// [{retrace, kind: 'scene' | 'caption' | 'end', label}], by retrace.
export function timelineMarks(events) {
  const sorted = [...events].sort((x, y) => x.retrace - y.retrace || x.kind - y.kind);
  const marks = [];
  let tunes = 0;
  let captions = null;
  const endCaptions = (at) => {
    if (!captions) return;
    for (let k = 0; k < captions.count; ++k) {
      const retrace = captions.first + k * captions.period;
      if (retrace >= at) break;
      marks.push({ retrace, kind: 'caption', label: `Caption ${k + 1}` });
    }
    captions = null;
  };
  for (const event of sorted) {
    if (event.kind === kMomentKind.tune) {
      marks.push({ retrace: event.retrace, kind: 'scene', label: kSceneNames[tunes] || `Tune ${tunes + 1}` });
      ++tunes;
    } else if (event.kind === kMomentKind.captions) {
      captions = { first: event.retrace, period: Math.max(1, event.a), count: event.b };
    } else if (event.kind === kMomentKind.stop) {
      endCaptions(event.retrace + 1);
    } else if (event.kind === kMomentKind.text) {
      endCaptions(event.retrace + 1);
      marks.push({ retrace: event.retrace, kind: 'scene', label: 'Goodbye' });
    } else if (event.kind === kMomentKind.end) {
      endCaptions(event.retrace + 1);
      marks.push({ retrace: event.retrace, kind: 'end', label: 'The end' });
    }
  }
  endCaptions(Infinity);  // the scene goes on: its captions to come
  return marks.sort((x, y) => x.retrace - y.retrace);
}

// The timeline's view in `element` (emptied): `seek(retrace)` is called for a click, a drag or a
// key while it has the focus; `leave()` for Esc (it gives the keys back: the screen takes them).
// `onSpan(from, to)`, once set, hears of a span chosen on it: a drag with Shift, or [ (it starts
// at the retrace shown) and ] (it ends there) while it has the focus; showSpan shows one.
export class Timeline {
  constructor(element, seek, leave = () => element.blur()) {
    this.element = element;
    this.seekTo = seek;
    const doc = element.ownerDocument;
    const make = (tag, className, parent) => {
      const child = doc.createElement(tag);
      child.className = className;
      parent.appendChild(child);
      return child;
    };
    element.replaceChildren();
    element.setAttribute('role', 'slider');
    element.setAttribute('aria-label', 'the run\'s time: arrows, with Shift a second, with Ctrl or Alt five, PageUp, PageDown, Home, End; [ and ] a clip\'s start and end');
    element.tabIndex = 0;
    // The track is where a pointer seeks (as tall as the timeline: a finger's height on a touch
    // screen); the rail in it is the bar that is seen, and the scale of the run bar, the marks
    // and the head.
    this.track = make('div', 'track', element);
    this.rail = make('div', 'rail', this.track);
    this.runBar = make('div', 'run', this.rail);
    // The span's band is on the rail only while there is one.
    this.spanBox = doc.createElement('div');
    this.spanBox.className = 'span';
    this.span = null;
    this.onSpan = null;
    this.marksBox = make('div', 'marks', this.rail);
    this.head = make('div', 'head', this.rail);
    this.label = make('span', 'when', element);
    this.model = { shown: 0, reached: 0, scriptEnd: 0, ended: null, events: new Map(), keys: [] };
    this.marksDirty = true;
    this.nextMark = Infinity;  // the first mark past the length shown
    this.dragging = null;

    this.track.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      element.focus();
      this.dragging = event.pointerId;
      this.track.setPointerCapture(event.pointerId);
      // With Shift a drag chooses a span: from where it began to where it is.
      this.spanning = event.shiftKey && this.onSpan ? this.retraceAt(event.clientX) : null;
      if (this.spanning !== null) this.chooseSpan(this.spanning, this.spanning);
      else this.seekAt(event.clientX);
    });
    this.track.addEventListener('pointermove', (event) => {
      if (this.dragging !== event.pointerId) return;
      if (this.spanning !== null) this.chooseSpan(this.spanning, this.retraceAt(event.clientX));
      else this.seekAt(event.clientX);
    });
    const release = (event) => {
      if (this.dragging === event.pointerId) this.dragging = null;
    };
    this.track.addEventListener('pointerup', release);
    this.track.addEventListener('pointercancel', release);
    // The timeline's keys while it has the focus; the others go on to the intro.
    element.addEventListener('keydown', (event) => {
      if (this.onSpan && (event.code === 'BracketLeft' || event.code === 'BracketRight')) {
        event.preventDefault();
        event.stopPropagation();
        const at = this.from();
        const span = this.span || { from: at, to: at };
        if (event.code === 'BracketLeft') this.chooseSpan(at, Math.max(at, span.to));
        else this.chooseSpan(Math.min(at, span.from), at);
        return;
      }
      const step = this.stepFor(event);
      if (step === null) return;
      event.preventDefault();
      event.stopPropagation();
      if (step === 'leave') leave();
      else this.seek(step);
    });
  }

  // The length shown: the run so far, what the script holds after it, the end once known.
  length() {
    const m = this.model;
    return Math.max(1, m.ended ?? 0, m.reached, m.scriptEnd);
  }

  // Where a seek by key goes from: the retrace being sought, else the one shown.
  from() {
    return this.pendingTarget ?? this.model.shown;
  }

  stepFor(event) {
    const big = event.ctrlKey || event.altKey;
    const size = big ? kFiveSecondRetraces : event.shiftKey ? kSecondRetraces : 1;
    switch (event.code) {
      case 'ArrowLeft': case 'ArrowDown': return this.from() - size;
      case 'ArrowRight': case 'ArrowUp': return this.from() + size;
      // As on any slider: PageUp is on (up is more), PageDown back.
      case 'PageUp': return this.from() + kFiveSecondRetraces;
      case 'PageDown': return this.from() - kFiveSecondRetraces;
      case 'Home': return 1;
      case 'End': return this.length();
      case 'Escape': return 'leave';
      default: return null;
    }
  }

  retraceAt(clientX) {
    const box = this.rail.getBoundingClientRect();
    const fraction = box.width > 0 ? (clientX - box.left) / box.width : 0;
    return Math.max(1, Math.round(Math.min(1, Math.max(0, fraction)) * this.length()));
  }

  seekAt(clientX) {
    this.seek(this.retraceAt(clientX));
  }

  // A span chosen on the timeline, its ends in either order.
  chooseSpan(a, b) {
    const from = Math.max(1, Math.min(a, b));
    this.onSpan(from, Math.max(from, a, b));
  }

  // Shows the span {from, to} (null: none) as a band on the rail.
  showSpan(span) {
    this.span = span;
    this.spanShown = null;
    this.render();
  }

  seek(retrace) {
    const target = Math.max(1, Math.min(Math.round(retrace), this.length()));
    this.pendingTarget = target;
    this.render();
    Promise.resolve(this.seekTo(target)).catch(() => {}).finally(() => {
      if (this.pendingTarget === target) this.pendingTarget = null;
      this.render();
    });
  }

  // The retrace shown now (shown on the timeline within kFollowEveryMs, or kFollowFocusedMs).
  shown(retrace) {
    const m = this.model;
    m.shown = retrace;
    if (retrace > m.reached) m.reached = retrace;
    const focused = this.dragging !== null || this.element.ownerDocument.activeElement === this.element;
    const every = focused ? kFollowFocusedMs : kFollowEveryMs;
    const wait = (this.renderedAt ?? -Infinity) + every - performance.now();
    if (wait <= 0) {
      this.render();
    } else if (!this.renderTimer) {
      this.renderTimer = setTimeout(() => this.render(), wait);
    }
  }

  // A reported event of the run ({kind, retrace, a, b}).
  event(event) {
    this.model.events.set(`${event.kind}:${event.retrace}`, event);
    if (event.kind === kMomentKind.end) this.model.ended = event.retrace;
    this.marksDirty = true;
  }

  // A seek landed on `retrace`: what the run had reported after it belongs to the branch left
  // behind (`before`: the events as they were when the seek began), and comes again if the run
  // gets there.
  landed(retrace, before) {
    const m = this.model;
    for (const [key, event] of before) {
      if (event.retrace > retrace && m.events.get(key) === event) m.events.delete(key);
    }
    if (m.ended !== null && m.ended > retrace && before.size > 0) m.ended = null;
    this.marksDirty = true;
    this.shown(retrace);
    this.render();
  }

  // The script's keys ([{retrace, name}]): those still to come lengthen the timeline.
  script(keys) {
    this.model.keys = keys;
    this.model.scriptEnd = keys.reduce((end, key) => Math.max(end, key.retrace), 0);
    this.marksDirty = true;
    this.render();
  }

  // A new run: nothing of the last one.
  reset() {
    this.model = { shown: 0, reached: 0, scriptEnd: 0, ended: null, events: new Map(), keys: [] };
    this.pendingTarget = null;
    this.marksDirty = true;
    this.render();
  }

  render() {
    clearTimeout(this.renderTimer);
    this.renderTimer = null;
    this.renderedAt = performance.now();
    const m = this.model;
    const length = this.length();
    const fraction = (retrace) => Math.min(retrace, length) / length;
    // A mark beyond the length shown (a caption still to come while its scene lasts) waits until
    // the timeline gets there: placed past the track, it would cross the time label and widen
    // whatever holds the player.
    if (length >= this.nextMark) this.marksDirty = true;
    if (this.marksDirty) {
      this.marksDirty = false;
      // The marks are placed for this length; as the length grows only their box narrows.
      this.marksLength = length;
      this.shownLast = null;
      const doc = this.element.ownerDocument;
      const children = [];
      const place = (retrace, className, title) => {
        const div = doc.createElement('div');
        div.className = className;
        div.style.left = `${(retrace / length) * 100}%`;
        div.title = `${title}: ${whenText(retrace)}, retrace ${retrace}`;
        children.push(div);
      };
      const all = timelineMarks(m.events.values());
      const marks = all.filter((mark) => mark.retrace <= length);
      this.nextMark = all.length > marks.length ? all[marks.length].retrace : Infinity;
      for (const mark of marks) place(mark.retrace, `mark ${mark.kind}`, mark.label);
      // The script's keys lengthen the timeline to the last of them: all of them are on it.
      for (const key of m.keys) place(key.retrace, 'mark key', key.name);
      this.marksBox.replaceChildren(...children);
      this.element.dataset.marks = marks.map((mark) => `${mark.kind}:${mark.retrace}`).join(' ');
    }
    // At every frame drawn: only what changed is touched (the page's CPU goes mostly to drawing).
    const shown = this.pendingTarget ?? m.shown;
    const last = this.shownLast || {};
    if (last.reached !== m.reached || last.length !== length) {
      this.runBar.style.width = `${fraction(m.reached) * 100}%`;
    }
    if (last.shown !== shown || last.length !== length) {
      // The head is a line moved along the rail by a transform (cqw: a hundredth of the rail's
      // width): no layout, no layout shift, and no box of its own reaching past the rail.
      this.head.style.transform = `translateX(${fraction(shown) * 100}cqw)`;
      this.label.textContent = `${whenText(shown)} · ${shown}`;
      this.element.setAttribute('aria-valuenow', String(shown));
      this.element.setAttribute('aria-valuetext', `${whenText(shown)}, retrace ${shown}`);
    }
    if (last.length !== length) {
      this.marksBox.style.width = `${(this.marksLength / length) * 100}%`;
      this.element.setAttribute('aria-valuemin', '1');
      this.element.setAttribute('aria-valuemax', String(length));
    }
    const span = this.span;
    const spanShown = span ? `${span.from}-${span.to}/${length}` : '';
    if (this.spanShown !== spanShown) {
      this.spanShown = spanShown;
      if (!span) this.spanBox.remove();
      else if (!this.spanBox.isConnected) this.rail.insertBefore(this.spanBox, this.marksBox);
      if (span) {
        this.spanBox.style.left = `${fraction(span.from - 1) * 100}%`;
        this.spanBox.style.width = `${(fraction(span.to) - fraction(span.from - 1)) * 100}%`;
        this.spanBox.title = `the clip: ${whenText(span.from)} to ${whenText(span.to)}`;
      }
    }
    this.shownLast = { shown, reached: m.reached, length };
  }
}
