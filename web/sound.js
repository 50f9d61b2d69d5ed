// The sound output: plays the samples the show's machine hands over, in order, and says when
// it ran dry. Runs on the audio thread (an AudioWorklet).
class FlameshowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];        // Float32Arrays still to play
    this.offset = 0;        // samples of queue[0] already played
    this.streaming = false; // samples arrived and the machine has not stopped
    this.startedAt = 0;     // output time of the first sample
    this.played = 0;
    this.peak = 0;
    this.underruns = [];    // output times of the blocks that could not be filled (first 100)
    this.underrunCount = 0;
    this.reportedAt = 0;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(data) {
    if (data instanceof Float32Array) {
      if (!this.streaming) {
        this.streaming = true;
        this.startedAt = currentTime;
      }
      this.queue.push(data);
      return;
    }
    if (data.stop || data.reset) {
      this.streaming = false;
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
    let filled = 0;
    while (filled < out.length && this.queue.length > 0) {
      const head = this.queue[0];
      const n = Math.min(out.length - filled, head.length - this.offset);
      out.set(head.subarray(this.offset, this.offset + n), filled);
      for (let i = filled; i < filled + n; ++i) {
        const level = Math.abs(out[i]);
        if (level > this.peak) this.peak = level;
      }
      filled += n;
      this.offset += n;
      if (this.offset === head.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.played += filled;
    if (filled < out.length) {
      out.fill(0, filled);
      if (this.streaming) {
        this.underrunCount++;
        if (this.underruns.length < 100) this.underruns.push(currentTime);
      }
    }
    if (currentTime - this.reportedAt >= 0.25) this.report();
    return true;
  }
}

registerProcessor('flameshow-sound', FlameshowSound);
