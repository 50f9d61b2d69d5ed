// The sound output: plays the samples the show's machine hands over, in order, from the
// moment on the output's clock the machine asked for, and says when it ran dry. Runs on the
// audio thread (an AudioWorklet).
class FlameshowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];        // Float32Arrays still to play
    this.offset = 0;        // samples of queue[0] already played
    this.startFrame = -1;   // output frame of the stream's first sample; -1: no stream
    this.startedAt = 0;     // the same in seconds
    this.played = 0;
    this.peak = 0;
    this.underruns = [];    // output times of the blocks that could not be filled (first 100)
    this.underrunCount = 0;
    this.reportedAt = 0;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(data) {
    if (data instanceof Float32Array) {
      this.queue.push(data);
      return;
    }
    if (data.startAt !== undefined) {
      this.startFrame = Math.round(data.startAt * sampleRate);
      this.startedAt = data.startAt;
      return;
    }
    if (data.stop || data.reset) {
      this.startFrame = -1;
      if (data.reset) {
        this.queue = [];
        this.offset = 0;
        this.played = 0;
        this.peak = 0;
        this.underruns = [];
        this.underrunCount = 0;
      }
      this.report();
    }
  }

  report() {
    this.reportedAt = currentTime;
    this.port.postMessage({
      startedAt: this.startedAt,
      played: this.played,
      peak: this.peak,
      underrunCount: this.underrunCount,
      underruns: this.underruns.slice(),
    });
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    out.fill(0);
    // Silence until the stream's first sample is due.
    let filled = this.startFrame < 0 ? out.length : Math.min(out.length, Math.max(0, this.startFrame - currentFrame));
    const wanted = out.length - filled;
    let got = 0;
    while (filled < out.length && this.queue.length > 0) {
      const head = this.queue[0];
      const n = Math.min(out.length - filled, head.length - this.offset);
      out.set(head.subarray(this.offset, this.offset + n), filled);
      for (let i = filled; i < filled + n; ++i) {
        const level = Math.abs(out[i]);
        if (level > this.peak) this.peak = level;
      }
      filled += n;
      got += n;
      this.offset += n;
      if (this.offset === head.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.played += got;
    if (got < wanted) {
      this.underrunCount++;
      if (this.underruns.length < 100) this.underruns.push(currentTime);
    }
    if (currentTime - this.reportedAt >= 0.25) this.report();
    return true;
  }
}

registerProcessor('flameshow-sound', FlameshowSound);
