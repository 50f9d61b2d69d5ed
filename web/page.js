// flameshow's page: the still and the start, the stage, the sound output and the controls.
// The show runs in the module (flameshow.js and flameshow.wasm); every start makes a fresh
// machine, so "watch again" is the same show from its first frame.
'use strict';

(() => {
  const WIDTH = 320;
  const HEIGHT = 200;
  const ESC = 27;
  const REST_MS = 3000;       // controls hide after the pointer rested this long
  const SOUND_WAIT_MS = 2000; // sound that has not started by then is taken as refused
  const FINALE_TICK = 2100;   // the main scene's last tick: the finale follows it
  const VOLUME_KEY = 'flameshow.volume';

  // Opened from a file the show cannot load its module: the page says how to watch it.
  if (location.protocol === 'file:') return;
  document.documentElement.classList.add('served');

  const player = document.getElementById('player');
  const screen = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const still = document.getElementById('still');
  const startButton = document.getElementById('start');
  const againButton = document.getElementById('again');
  const controls = document.getElementById('controls');
  const pauseButton = document.getElementById('pause');
  const muteButton = document.getElementById('mute');
  const volumeInput = document.getElementById('volume');
  const skipButton = document.getElementById('skip');
  const fullscreenButton = document.getElementById('fullscreen');
  const problem = document.getElementById('problem');
  const touch = window.matchMedia('(pointer: coarse)').matches;

  // The canvas holds the picture's own 320 x 200 pixels; the browser scales it to the stage
  // without smoothing (show.css). Drawing it at a whole multiple of its size instead, for the
  // browser to smooth down, cost a third of a core more (bench/web_bench.mjs) for rows that
  // differ by at most one device pixel.
  const stageContext = stage.getContext('2d', { alpha: false });

  // What the page is doing, for anyone who looks (the tests do); changing it changes nothing.
  const status = {
    state: 'loading',
    sound: false,        // the show plays with sound
    paused: false,
    muted: false,
    escapes: 0,          // ESC keys handed to the show in this run
    volume: 1,           // 0..1, as the control says
    runs: 0,
    made: 0,             // frames the machine made in this run
    frames: 0,           // frames put on the stage in this run (one may be passed over when two are due at once)
    frameIndex: -1,      // the frame on the stage
    ticks: 0,            // timer ticks raised before it
    inStep: true,        // every frame so far came one tick after the one before
    stillAt: 0,          // performance.now() when the still was first on the stage
    compiledAt: 0,       // performance.now() when the module was compiled
    startedAt: 0,        // performance.now() of the start gesture
    firstFrameAt: 0,     // performance.now() of the first frame of this run
    exitCode: null,
    latency: 0,          // seconds from the output's clock to the speakers, as the browser says
    output: null,        // the sound output's last report
  };
  window.flameshow = status;

  let keys = [];
  let sound = null;      // { context, node, gain } once the output plays
  let restTimer = 0;
  let skipped = false;   // ESC went to the show in this run
  let pausedAt = -1;     // performance.now() when the pause began, -1 while running
  let pausedMs = 0;      // the wall clock's time spent paused, which the show's clock leaves out

  function setState(state) {
    status.state = state;
    for (const name of ['loading', 'ready', 'starting', 'playing', 'ended']) {
      player.classList.toggle(name, name === state);
    }
  }

  function showProblem(text) {
    problem.textContent = text;
    player.classList.add('problem');
  }

  // ---- the stage -------------------------------------------------------------------------

  function showStill() {
    stageContext.drawImage(still, 0, 0);
    if (!status.stillAt) status.stillAt = performance.now();
  }

  // A frame goes on the stage when the sound of its tick is heard: the machine makes both
  // a little ahead of time, the sound is queued, and the frames wait here for it (without
  // sound, for the wall clock's time of their tick).
  const MAX_WAITING_FRAMES = 16;
  let waitingFrames = [];  // { image, index, ticks, due (output clock seconds), output }
  const spareFrames = [];
  let drawRequested = false;
  let whenDrained = null;

  function showImage(image, index, ticks) {
    stageContext.putImageData(image, 0, 0);
    if (status.frames === 0) {
      status.firstFrameAt = performance.now();
      setState('playing');
      rest();
    }
    status.frames += 1;
    status.frameIndex = index;
    status.ticks = ticks;
  }

  // Seconds of the wall clock without the pauses: the show's clock when there is no sound.
  function wallSeconds() {
    return ((pausedAt >= 0 ? pausedAt : performance.now()) - pausedMs) / 1000;
  }

  // The page clock at the sound now leaving the speakers (without sound, the time now). The
  // output's clock moves in steps of its buffer; the browser's time stamp of the sound being
  // played carries it on smoothly in between, so that each frame goes out when it is due.
  function heardSeconds(output) {
    if (!output) return wallSeconds();
    const context = output.context;
    const latest = context.currentTime - (context.baseLatency || 0);
    const stamp = context.state === 'running' && context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (!stamp || !stamp.performanceTime) return latest - (context.outputLatency || 0);
    return Math.min(latest, stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
  }

  function requestDraw() {
    if (drawRequested) return;
    drawRequested = true;
    requestAnimationFrame(drawDueFrame);
  }

  function drawDueFrame() {
    drawRequested = false;
    if (waitingFrames.length > 0) {
      const heard = heardSeconds(waitingFrames[0].output);
      let due = -1;
      while (due + 1 < waitingFrames.length && waitingFrames[due + 1].due <= heard) due++;
      if (due >= 0) {
        const frame = waitingFrames[due];
        showImage(frame.image, frame.index, frame.ticks);
        spareFrames.push(...waitingFrames.splice(0, due + 1));
      }
    }
    if (waitingFrames.length > 0) {
      requestDraw();
    } else if (whenDrained) {
      const then = whenDrained;
      whenDrained = null;
      then();
    }
  }

  // Runs `then` once every waiting frame has been shown (at most a moment later).
  function afterWaitingFrames(then) {
    if (waitingFrames.length === 0) {
      then();
      return;
    }
    whenDrained = then;
    setTimeout(() => {
      if (whenDrained !== then) return;
      whenDrained = null;
      waitingFrames = [];
      then();
    }, 500);
  }

  // ---- sound -----------------------------------------------------------------------------

  function delay(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // Opens the sound output; called from the visitor's gesture, which browsers require.
  // Resolves to null when there is no sound to be had.
  function openSound() {
    if (sound) {
      sound.node.port.postMessage({ reset: true });
      return sound.context.resume().then(() => (sound.context.state === 'running' ? sound : null), () => null);
    }
    let context;
    try {
      // The show answers nothing but ESC and pause: a larger buffer than a game's wakes the
      // sound thread less often.
      context = new AudioContext({ latencyHint: 'playback' });
    } catch (error) {
      return Promise.resolve(null);
    }
    const resumed = context.resume();
    resumed.catch(() => {});
    const opened = (async () => {
      if (!context.audioWorklet) throw new Error('no AudioWorklet');
      await context.audioWorklet.addModule('sound.js');
      await resumed;
      if (context.state !== 'running') throw new Error('sound refused');
      const node = new AudioWorkletNode(context, 'flameshow-sound', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
      });
      node.port.onmessage = (event) => {
        status.output = event.data;
      };
      const gain = context.createGain();
      node.connect(gain);
      gain.connect(context.destination);
      return { context, node, gain };
    })();
    opened.catch(() => {});
    return Promise.race([opened, delay(SOUND_WAIT_MS).then(() => null)]).then(
      (opened) => {
        if (opened && context.state === 'running') {
          sound = opened;
          applyVolume();
          return sound;
        }
        context.close().catch(() => {});
        return null;
      },
      () => {
        context.close().catch(() => {});
        return null;
      },
    );
  }

  // ---- the module ------------------------------------------------------------------------

  const moduleReady = (async () => {
    try {
      return await WebAssembly.compileStreaming(fetch('flameshow.wasm'));
    } catch (error) {
      // A server that does not say application/wasm: compile from the bytes.
      const response = await fetch('flameshow.wasm');
      if (!response.ok) throw new Error(`flameshow.wasm: ${response.status}`);
      return WebAssembly.compile(await response.arrayBuffer());
    }
  })();
  moduleReady.then(() => {
    status.compiledAt = performance.now();
  }, () => {});

  // What the machine asks of the page (see src/host_web/page.h).
  function pageFor(output, run) {
    const current = () => run === status.runs;
    return {
      soundRate: () => (output ? output.context.sampleRate : 0),
      clockSeconds: () => (output ? output.context.currentTime : wallSeconds()),
      startSoundAt(seconds) {
        if (output && current()) output.node.port.postMessage({ startAt: seconds });
      },
      queueSound(samples) {
        if (!output || !current()) return;
        const block = new Float32Array(samples.length);
        for (let i = 0; i < samples.length; ++i) block[i] = samples[i] / 32768;
        output.node.port.postMessage(block, [block.buffer]);
      },
      showFrame(rgba, index, ticks, due) {
        if (!current()) return;
        status.made = index + 1;
        if (ticks !== index) status.inStep = false;
        const frame = spareFrames.pop() ?? { image: new ImageData(WIDTH, HEIGHT) };
        frame.image.data.set(rgba);
        Object.assign(frame, { index, ticks, due, output });
        waitingFrames.push(frame);
        if (waitingFrames.length > MAX_WAITING_FRAMES) spareFrames.push(waitingFrames.shift());
        requestDraw();
      },
      videoMode() {},
      nextKey: () => (keys.length > 0 ? keys.shift() : -1),
      stop() {
        if (output) output.node.port.postMessage({ stop: true });
      },
    };
  }

  async function start() {
    if (status.state !== 'ready' && status.state !== 'ended') return;
    setState('starting');
    player.classList.remove('problem');
    status.startedAt = performance.now();
    const soundOpened = openSound();
    let compiled;
    try {
      compiled = await moduleReady;
    } catch (error) {
      showProblem('The show could not be loaded.');
      setState('ended');
      return;
    }
    const output = await soundOpened;
    keys = [];
    skipped = false;
    pausedAt = -1;
    pausedMs = 0;
    status.paused = false;
    showControlState();
    const run = ++status.runs;
    status.latency = output ? (output.context.baseLatency || 0) + (output.context.outputLatency || 0) : 0;
    Object.assign(status, { sound: output !== null, escapes: 0, made: 0, frames: 0, frameIndex: -1, ticks: 0, inStep: true, exitCode: null, output: null });
    waitingFrames = [];
    whenDrained = null;
    const messages = [];
    createFlameshow({
      page: pageFor(output, run),
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
        return {};
      },
      print: (text) => messages.push(text),
      printErr: (text) => messages.push(text),
      onExit(code) {
        if (run !== status.runs) return;
        // The last frames are still waiting for their sound.
        afterWaitingFrames(() => {
          if (run !== status.runs) return;
          status.exitCode = code;
          // The show's own messages (a broken picture file) are for the visitor.
          if (messages.length > 0) showProblem(messages.join('\n'));
          showStill();
          setState('ended');
          againButton.focus();
        });
      },
      onAbort() {
        if (run !== status.runs) return;
        showProblem('The show stopped with an error.');
        setState('ended');
      },
    });
  }

  // ---- pause, sound level, skip ------------------------------------------------------------

  // The whole machine stops: the sound output's clock (or, without sound, the wall clock the
  // show goes by) stands still, so the machine makes nothing, the frames waiting for their
  // sound stay waiting, and the stream goes on from the same sample afterwards.
  function setPaused(paused) {
    if (paused === status.paused) return;
    if (paused && status.state !== 'playing') return;
    status.paused = paused;
    if (paused) {
      pausedAt = performance.now();
      if (sound) sound.context.suspend().catch(() => {});
      clearTimeout(restTimer);
      player.classList.remove('resting');
    } else {
      if (pausedAt >= 0) pausedMs += performance.now() - pausedAt;
      pausedAt = -1;
      if (sound) sound.context.resume().catch(() => {});
      rest();
    }
    showControlState();
  }

  function applyVolume() {
    if (!sound) return;
    // The control's travel heard as even steps of loudness.
    const level = status.muted ? 0 : status.volume * status.volume;
    sound.gain.gain.setValueAtTime(level, sound.context.currentTime);
  }

  function setMuted(muted) {
    status.muted = muted;
    applyVolume();
    showControlState();
  }

  function setVolume(volume) {
    status.volume = Math.min(1, Math.max(0, volume));
    try {
      localStorage.setItem(VOLUME_KEY, String(Math.round(status.volume * 100)));
    } catch (error) {
      // no storage here (private mode): the level lasts for this visit
    }
    if (status.muted && status.volume > 0) status.muted = false;
    applyVolume();
    showControlState();
  }

  function inFinale() {
    return skipped || status.ticks >= FINALE_TICK;
  }

  // ESC for the show: the first ends the main scene, one in the finale ends the show.
  function skip() {
    if (status.state !== 'playing') return;
    setPaused(false);
    keys.push(ESC);
    skipped = true;
    status.escapes += 1;
    showControlState();
  }

  function showControlState() {
    pauseButton.textContent = status.paused ? 'play' : 'pause';
    pauseButton.setAttribute('aria-pressed', String(status.paused));
    player.classList.toggle('paused', status.paused);
    muteButton.textContent = status.muted ? 'unmute' : 'mute';
    muteButton.setAttribute('aria-pressed', String(status.muted));
    volumeInput.value = String(Math.round(status.volume * 100));
    const finale = inFinale();
    skipButton.textContent = finale ? 'end the show' : 'skip to the finale';
    skipButton.title = finale ? 'end the show (ESC)' : 'skip to the finale (ESC)';
  }

  // ---- controls --------------------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      Promise.resolve((document.exitFullscreen || document.webkitExitFullscreen).call(document)).catch(() => {});
      return;
    }
    const request = player.requestFullscreen || player.webkitRequestFullscreen;
    if (!request) return;
    Promise.resolve(request.call(player, { navigationUI: 'hide' }))
      .then(() => {
        // In fullscreen ESC belongs to the show; holding it still leaves fullscreen.
        if (navigator.keyboard && navigator.keyboard.lock) return navigator.keyboard.lock(['Escape']);
        return undefined;
      })
      .catch(() => {});
  }

  // The key as the show's keyboard gives it: a character code, ESC = 27, 0 for the rest.
  function keyCode(event) {
    switch (event.key) {
      case 'Escape': return ESC;
      case 'Enter': return 13;
      case 'Tab': return 9;
      case 'Backspace': return 8;
      case 'Delete': return 127;
      default: break;
    }
    if (event.key.length !== 1) return 0;
    const code = event.key.toLowerCase().charCodeAt(0);
    return code < 128 ? code : 0;
  }

  // Keys with a default the show should not trigger (scrolling, leaving the page).
  const KEPT_FROM_PAGE = new Set([' ', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);

  document.addEventListener('keydown', (event) => {
    if (event.target === volumeInput && event.key.startsWith('Arrow')) return; // the slider's own
    if (event.key === 'F8' && event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      if (!event.repeat) setMuted(!status.muted);
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return; // the browser's shortcuts
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (key === 'f' || key === 'm' || key === 'p' || key === 'Pause') {
      event.preventDefault();
      if (event.repeat) return;
      if (key === 'f') toggleFullscreen();
      else if (key === 'm') setMuted(!status.muted);
      else setPaused(!status.paused);
      return;
    }
    if (status.state === 'ready') {
      if (/^F\d+$/.test(event.key)) return;
      event.preventDefault();
      start();
      return;
    }
    if (status.state === 'playing') {
      if (KEPT_FROM_PAGE.has(event.key)) event.preventDefault();
      if (status.paused) return;  // the show's keyboard waits with the machine
      const code = keyCode(event);
      if (code === ESC) {
        skipped = true;
        status.escapes += 1;
      }
      keys.push(code);
      showControlState();
    }
  });

  // A click or tap anywhere on the player starts the show, but on a control or a link.
  player.addEventListener('click', (event) => {
    if (status.state !== 'ready' || event.target.closest('#controls, a')) return;
    start();
  });
  screen.addEventListener('dblclick', (event) => {
    event.preventDefault();
    toggleFullscreen();
  });
  againButton.addEventListener('click', (event) => {
    event.stopPropagation();
    start();
  });

  // Whether the controls were hidden when the pointer that makes this click went down: such
  // a tap only brings them back, whatever it lands on.
  let pressedWhileHidden = false;
  function controlsHidden() {
    return getComputedStyle(controls).visibility === 'hidden';
  }
  document.addEventListener('pointerdown', () => {
    pressedWhileHidden = controlsHidden();
  }, true);
  function onControl(button, action) {
    button.addEventListener('click', (event) => {
      // A click that was started by a key (Enter, Space) has no pointer behind it.
      const byPointer = event.detail > 0;
      if (byPointer) button.blur();  // no focus ring or highlight left after a tap
      if ((byPointer && pressedWhileHidden) || controlsHidden()) return;
      action();
      rest();
    });
  }
  onControl(pauseButton, () => setPaused(!status.paused));
  onControl(muteButton, () => setMuted(!status.muted));
  onControl(skipButton, skip);
  onControl(fullscreenButton, toggleFullscreen);
  volumeInput.addEventListener('input', () => {
    if (controlsHidden()) return;
    setVolume(Number(volumeInput.value) / 100);
    rest();
  });
  volumeInput.addEventListener('change', () => volumeInput.blur());

  function rest() {
    player.classList.remove('resting');
    clearTimeout(restTimer);
    if (status.paused) return;
    restTimer = setTimeout(() => player.classList.add('resting'), REST_MS);
  }
  player.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'mouse') rest();
  });
  player.addEventListener('pointerdown', rest);


  try {
    const kept = localStorage.getItem(VOLUME_KEY);
    if (kept !== null && /^\d+$/.test(kept)) status.volume = Math.min(100, Number(kept)) / 100;
  } catch (error) {
    // no storage here: full volume
  }
  showControlState();
  startButton.textContent = touch ? 'tap to start' : 'click or press a key to start';
  startButton.hidden = false;

  if (still.complete && still.naturalWidth > 0) {
    showStill();
  } else {
    still.addEventListener('load', showStill);
  }
  setState('ready');

  // The site kept for visits without a network (and for a phone's home screen).
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
})();
