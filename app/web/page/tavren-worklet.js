// The sound's last step: a ring of interleaved stereo frames that the page
// fills (port messages of Float32Arrays) and the audio thread empties. It
// starts playing once it holds the lead the page asked for. The page paces
// the machine against this thread's clock, so a ring that runs dry (the
// page stalled) owes the time it played silence: that much of what comes
// next is dropped, and the sound keeps its place against the picture
// instead of falling behind by every stall. Every quarter second it tells
// the page what it played: frames, the loudest sample, how often it ran
// dry, what it dropped, how much it holds.
class TavrenSink extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Float32Array(sampleRate * 8 * 2);  // eight seconds
    this.read = 0;
    this.count = 0;  // frames in the ring
    this.lead = Math.round(sampleRate * 0.06);
    this.playing = false;
    // Frames of output time since playing began, less the frames of the
    // stream used up (played or dropped): above zero the stream is late
    // and owes that much; below zero it ran ahead (an overflow).
    this.owed = 0;
    this.played = 0;
    this.peak = 0;
    this.underruns = 0;
    this.dropped = 0;
    this.sinceReport = 0;
    this.port.onmessage = (e) => {
      if (e.data.lead) this.lead = Math.round(sampleRate * e.data.lead);
      if (e.data.resync) this.owed = 0;
      if (e.data.samples) this.push(e.data.samples);
    };
  }

  push(samples) {
    const capacity = this.ring.length / 2;
    let from = Math.max(0, Math.min(this.owed, samples.length / 2));
    this.owed -= from;
    this.dropped += from;
    let frames = samples.length / 2 - from;
    if (this.count + frames > capacity) {
      // Too much: the oldest goes (a page that ran far ahead).
      let excess = this.count + frames - capacity;
      const skip = Math.min(excess, this.count);
      this.read = (this.read + skip) % capacity;
      this.count -= skip;
      from += excess - skip;
      frames -= excess - skip;
      this.owed -= excess;
      this.dropped += excess;
    }
    let write = (this.read + this.count) % capacity;
    for (let f = 0; f < frames; f++) {
      this.ring[write * 2] = samples[(from + f) * 2];
      this.ring[write * 2 + 1] = samples[(from + f) * 2 + 1];
      write = write + 1 === capacity ? 0 : write + 1;
    }
    this.count += frames;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    const capacity = this.ring.length / 2;
    if (!this.playing && this.count >= this.lead) this.playing = true;
    for (let i = 0; i < left.length; i++) {
      if (this.playing && this.count > 0) {
        const l = this.ring[this.read * 2];
        const r = this.ring[this.read * 2 + 1];
        left[i] = l;
        if (right) right[i] = r;
        const loud = Math.max(Math.abs(l), Math.abs(r));
        if (loud > this.peak) this.peak = loud;
        this.read = this.read + 1 === capacity ? 0 : this.read + 1;
        this.count--;
        this.played++;
      } else {
        if (this.playing) {
          if (this.owed === 0) this.underruns++;
          this.owed++;
        }
        left[i] = 0;
        if (right) right[i] = 0;
      }
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= sampleRate / 4) {
      this.sinceReport = 0;
      this.port.postMessage({ played: this.played, peak: this.peak, underruns: this.underruns,
                              dropped: this.dropped, level: this.count });
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('tavren-sink', TavrenSink);
