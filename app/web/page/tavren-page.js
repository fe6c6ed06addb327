// The page around the module: the canvas and its sharp scaling, the "click
// to start" overlay, the audio context with its worklet, full screen, and
// in test mode what the run hands over (window.Tavren.test).
'use strict';

const Tavren = (() => {
  const query = location.search.replace(/^\?/, '');
  const testMode = new URLSearchParams(query).has('until');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');
  const screen = canvas.getContext('2d', { alpha: false });
  // The emulated picture at its own size, and enlarged by whole factors.
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', { alpha: false });
  const blocks = document.createElement('canvas');
  const blocksContext = blocks.getContext('2d', { alpha: false });
  let drawPending = false;
  let audio = null;
  let sink = null;

  const T = {
    started: false,
    firstPictureMs: null,  // since navigation
    endedHow: null,  // how the run ended
    live: { clickMs: null, firstSoundMs: null, played: 0, peak: 0, underruns: 0, dropped: 0, level: 0, rate: 0, lastKey: null },
    test: testMode ? { shots: [], sound: { rate: 0, channels: 0, frames: 0, peak: 0, chunks: [] } } : null,
  };

  function say(text) {
    message.textContent = text;
    message.style.display = text ? 'block' : 'none';
  }

  function draw() {
    drawPending = false;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    screen.fillStyle = '#000';
    screen.fillRect(0, 0, width, height);
    if (!source.width) return;
    // The largest 4:3 rectangle, black bars beside or above it.
    let w = width, h = height;
    if (width * 3 > height * 4) w = Math.floor(height * 4 / 3); else h = Math.floor(width * 3 / 4);
    const x = Math.floor((width - w) / 2), y = Math.floor((height - h) / 2);
    // Sharp: whole factors by nearest neighbour, so each emulated pixel is a
    // crisp block, then linear to the rectangle, which only softens the
    // edges between blocks.
    const bw = source.width * Math.max(1, Math.floor(w / source.width));
    const bh = source.height * Math.max(1, Math.floor(h / source.height));
    if (blocks.width !== bw || blocks.height !== bh) {
      blocks.width = bw;
      blocks.height = bh;
    }
    blocksContext.imageSmoothingEnabled = false;
    blocksContext.drawImage(source, 0, 0, bw, bh);
    screen.imageSmoothingEnabled = true;
    screen.imageSmoothingQuality = 'low';
    screen.drawImage(blocks, x, y, w, h);
  }

  function redraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }

  T.picture = (heap, rgba, width, height, first, last) => {
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
      first = 0;
      last = height - 1;
    }
    const image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, width * height * 4), width, height);
    sourceContext.putImageData(image, 0, 0, 0, first, width, last - first + 1);
    redraw();
  };

  T.ready = () => {
    T.firstPictureMs = performance.now();
    say('');
    overlay.classList.add('shown');
    overlay.focus();
  };

  async function start() {
    if (T.started || audio) return;
    overlay.classList.remove('shown');
    T.live.clickMs = performance.now();
    try {
      audio = new AudioContext({ latencyHint: 'interactive' });
      await audio.audioWorklet.addModule('tavren-worklet.js');
      sink = new AudioWorkletNode(audio, 'tavren-sink', { numberOfInputs: 0, outputChannelCount: [2] });
      sink.port.onmessage = (e) => {
        const r = e.data;
        T.live.played = r.played;
        T.live.underruns = r.underruns;
        T.live.dropped = r.dropped;
        T.live.level = r.level;
        T.live.peak = Math.max(T.live.peak, r.peak);
        if (r.peak > 1e-4 && T.live.firstSoundMs === null) T.live.firstSoundMs = performance.now();
      };
      sink.connect(audio.destination);
      await audio.resume();
      T.live.rate = audio.sampleRate;
    } catch (error) {
      console.warn('tavren: no sound (' + error + '); the disk runs silent');
      audio = null;
      sink = null;
    }
    T.started = true;
    canvas.focus();
  }

  T.clockMs = () => (audio ? audio.currentTime * 1000 : performance.now());
  T.outputRate = () => (audio && sink ? audio.sampleRate : 0);
  T.audio = (stereo) => {
    const block = new Float32Array(stereo);
    if (sink) sink.port.postMessage({ samples: block }, [block.buffer]);
  };

  T.audioResync = () => { if (sink) sink.port.postMessage({ resync: true }); };
  T.testShot = (ms, pixels, width, height) => { T.test.shots.push({ ms, width, height, pixels }); };
  T.testSound = (rate, channels, samples) => {
    const s = T.test.sound;
    s.rate = rate;
    s.channels = channels;
    s.frames += samples.length / channels;
    for (let i = 0; i < samples.length; i++) s.peak = Math.max(s.peak, Math.abs(samples[i]));
    s.chunks.push(samples);
  };
  // A shot as base64 of its RGB bytes, for the test to read.
  T.shotRgbBase64 = (index) => {
    const shot = T.test.shots[index];
    const rgb = new Uint8Array(shot.width * shot.height * 3);
    shot.pixels.forEach((p, i) => {
      rgb[i * 3] = (p >> 16) & 255;
      rgb[i * 3 + 1] = (p >> 8) & 255;
      rgb[i * 3 + 2] = p & 255;
    });
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return btoa(text);
  };

  // A checksum of the emulated picture the page shows.
  T.pictureSum = () => {
    if (!source.width) return 0;
    const bytes = sourceContext.getImageData(0, 0, source.width, source.height).data;
    let sum = 0;
    for (let i = 0; i < bytes.length; i++) sum = (sum * 31 + bytes[i]) >>> 0;
    return sum;
  };

  T.ended = (how) => {
    T.endedHow = how;
    if (how.startsWith('error') || how.startsWith('halt')) say('tavren: ' + how);
  };

  function fullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  overlay.addEventListener('click', start);
  overlay.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); start(); } });
  document.getElementById('full').addEventListener('click', (e) => { e.currentTarget.blur(); fullScreen(); });
  window.addEventListener('keydown', (e) => {
    if (e.altKey && e.code === 'Enter') { e.preventDefault(); fullScreen(); }
  });
  new ResizeObserver(redraw).observe(canvas);
  document.addEventListener('fullscreenchange', redraw);
  canvas.tabIndex = 0;
  redraw();

  window.Module = {
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onRuntimeInitialized: () => Module.callMain([query]),
    locateFile: (path) => path,
  };
  return T;
})();
