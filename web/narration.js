// What a screen reader says of a live run, in the player's live region (unseen on the page): each
// scene as it starts, each caption's words as its wipe begins, the goodbye's lines; all of it from
// the moments the run reports, nothing while paused or while a seek replays the run.
import { kMomentKind } from './tables.js';

// What a viewer sees as each scene starts (the tune's number: 0 scene one's).
const kSceneWords = [
  'Scene one: the ZUV logo over a sunset, stars and four level bars',
  'Scene two: stars fly a path over meters that show a city at night',
];
// The region keeps this many of the last things said (a screen reader's viewer may read them
// again there); the older ones go.
const kKept = 20;

// What is said of a moment ({kind, retrace, a, b, text}: a kMomentKind), or null: a scene's start,
// a caption's words, a line of the text screen.
export function narrationOf(moment) {
  switch (moment.kind) {
    case kMomentKind.tune: return kSceneWords[moment.a] ?? null;
    case kMomentKind.caption:
    case kMomentKind.line: return (moment.text || '').trim() || null;
    default: return null;
  }
}

// The live region `element` (null: none, nothing is said) of a player; `paused()` says whether its
// run stands still.
export class Narration {
  constructor(element, paused = () => false) {
    this.element = element;
    this.paused = paused;
    // Reported while paused (the frame after a paused seek's landing): said when the run goes on,
    // as the viewer sees it then.
    this.held = [];
  }

  // One of the live run's moments ({kind, retrace, a, b, text, replayed}).
  moment(moment) {
    if (!this.element) return;
    // A seek's replay passes moments unseen, and its landing says nothing: what was held belongs to
    // the moment left.
    if (moment.replayed) {
      this.held = [];
      return;
    }
    const words = narrationOf(moment);
    if (words === null) return;
    if (this.paused()) this.held.push(words);
    else this.say(words);
  }

  // The run goes on after a pause.
  resumed() {
    const held = this.held;
    this.held = [];
    for (const words of held) this.say(words);
  }

  // A new run: nothing of the last one is said or kept.
  reset() {
    this.held = [];
    if (this.element) this.element.replaceChildren();
  }

  say(words) {
    const doc = this.element.ownerDocument;
    const line = doc.createElement('div');
    line.textContent = words;
    this.element.appendChild(line);
    while (this.element.childElementCount > kKept) this.element.firstElementChild.remove();
  }
}
