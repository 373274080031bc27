// The page's speaker: an AudioWorklet that plays the machine's sound at the moment the machine
// asked for. Each chunk comes with the machine's number of its first frame and the offset between
// the machine's frames and this context's, worked out on the page from when the chunk is to be
// heard. The offset is kept while the chunks agree with it (the machine's frames follow each other
// without a gap or a click); when one says otherwise by more than a little (the machine's clock
// started again from now, or the two clocks drifted apart), playback takes up the new place with
// the chunks it holds: a machine held up plays on after a pause, losing nothing it had made.
const kResyncFrames = 2048;

class ZuvSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];    // {first, offset, samples: interleaved stereo Int16Array}, in order
    this.offset = null;  // machine frame = context frame + offset
    // What has been played, for the page's tests: frames of the machine's sound, the loudest
    // sample (0 to 1), frames that came too late to be heard.
    this.stats = { played: 0, peak: 0, late: 0 };
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.stats) {
        this.port.postMessage(this.stats);
      } else if (message.reset) {
        this.chunks = [];
        this.offset = null;
      } else {
        if (this.offset === null || Math.abs(message.offset - this.offset) > kResyncFrames) {
          this.offset = message.offset;
        }
        this.chunks.push(message);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    left.fill(0);
    if (right !== left) right.fill(0);
    if (this.offset === null) return true;
    const start = currentFrame + this.offset;
    const end = start + left.length;
    let peak = this.stats.peak;
    while (this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const first = chunk.first;
      const samples = chunk.samples;
      const last = first + samples.length / 2;
      // Frames of a chunk not begun yet that lie before this quantum came too late to be heard.
      if (first < end) {
        if (!chunk.begun && first < start) this.stats.late += Math.min(last, start) - first;
        chunk.begun = true;
      }
      const from = Math.max(first, start);
      const to = Math.min(last, end);
      for (let f = from; f < to; ++f) {
        const l = samples[(f - first) * 2] / 32768;
        const r = samples[(f - first) * 2 + 1] / 32768;
        left[f - start] = l;
        right[f - start] = r;
        peak = Math.max(peak, Math.abs(l), Math.abs(r));
      }
      if (to > from) this.stats.played += to - from;
      if (last > end) break;
      this.chunks.shift();
    }
    this.stats.peak = peak;
    return true;
  }
}
registerProcessor('zuv-speaker', ZuvSpeaker);
