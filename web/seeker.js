// Seeking a live run, one seek at a time: the page's side of the program's seeks (a seek asked,
// the landing it resolves to).

// The seeks of a run: `seek(retrace)` asks the run at once (`ask(retrace)` returns false when the
// run refuses); a seek asked while another is on its way takes its place in the run (a drag asks at
// every move), and every promise resolves to the retrace the run landed on once the last asked has
// landed. `onBusy(busy)` hears when a seek goes on its way and when none is any more.
export class Seeker {
  constructor(ask, onBusy = () => {}) {
    this.ask = ask;
    this.onBusy = onBusy;
    this.busy = false;
    this.waiting = [];
    this.target = null;  // the retrace being sought
    this.sent = 0;       // how many seeks were asked of the run
  }

  seek(retrace) {
    const promise = new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
    this.target = retrace;
    this.send(retrace);
    return promise;
  }

  // A landing to come that no seek asked for (a run that starts at a moment): the promise of it.
  expect() {
    this.busy = true;
    this.onBusy(true);
    return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
  }

  send(retrace) {
    this.busy = true;
    this.sent += 1;
    this.onBusy(true);
    if (!this.ask(retrace)) this.settle(null, new Error('this run cannot seek (it is recorded, traced or unpaced)'));
  }

  // The run has landed on `retrace` for the seek asked as `sent`-th (the last asked when not
  // given); the landing of one that another has replaced since settles nothing.
  landed(retrace, sent = this.sent) {
    if (sent === this.sent) this.settle(retrace, null);
  }

  // The run ended: nothing more lands.
  ended() {
    this.settle(null, new Error('the run ended before it got there'));
  }

  settle(retrace, error) {
    this.busy = false;
    this.target = null;
    this.onBusy(false);
    const waiting = this.waiting;
    this.waiting = [];
    for (const { resolve, reject } of waiting) {
      if (error) reject(error);
      else resolve(retrace);
    }
  }
}
