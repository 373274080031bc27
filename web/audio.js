// The page's speaker: an AudioWorklet that plays the machine's sound a fixed latency after the
// machine made it. Each chunk comes with the number of its first frame in the machine's time, so
// the sound keeps its place however the chunks arrive; a gap plays silence, and when the machine's
// time jumps (it was held up and started again from now) playback takes up the new place.
class ZuvSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.latency = options.processorOptions.latencyFrames;
    this.chunks = [];   // {first, samples: interleaved stereo Float32Array}, in order
    this.offset = null; // machine frame = currentFrame + offset
    // Chunks come on this node's port, or on a port handed over that way (from a worker).
    const take = (event) => {
      if (event.data.port) {
        event.data.port.onmessage = take;
        return;
      }
      const chunk = event.data;
      const frames = chunk.samples.length / 2;
      const playing = this.offset === null ? null : currentFrame + this.offset;
      // The first chunk, or one that comes too late to be heard at all: its first frame is
      // heard `latency` frames from now.
      if (playing === null || chunk.first + frames <= playing ||
          chunk.first > playing + 4 * this.latency) {
        this.offset = chunk.first - this.latency - currentFrame;
        this.chunks = [];
      }
      this.chunks.push(chunk);
    };
    this.port.onmessage = take;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    left.fill(0);
    if (right !== left) right.fill(0);
    if (this.offset === null) return true;
    const start = currentFrame + this.offset;
    const end = start + left.length;
    while (this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const first = chunk.first;
      const frames = chunk.samples.length / 2;
      for (let f = Math.max(first, start); f < Math.min(first + frames, end); ++f) {
        left[f - start] = chunk.samples[(f - first) * 2];
        right[f - start] = chunk.samples[(f - first) * 2 + 1];
      }
      if (first + frames > end) break;
      this.chunks.shift();
    }
    return true;
  }
}
registerProcessor('zuv-speaker', ZuvSpeaker);
