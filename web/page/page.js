// The page as the plug-in's host. It loads quavertix.js / quavertix.wasm,
// takes the header from winampVisGetHeader and the five module records from
// it, starts a module (Init) on the page's canvas at once, and in every
// animation frame fills the record's spectrum and waveform bytes from the
// sound being heard and calls Render. Sound comes from a file chosen or
// dropped on the page, the microphone, or a shared tab; until then the dancer
// dances to silence.
"use strict";

(function () {
  // The host interface's layout on a 32-bit target (wasm32).
  const header = { version: 0, description: 4, getModule: 8 };
  const record = {
    description: 0, parentWindow: 4, instance: 8, sampleRate: 12, channelCount: 16,
    spectrumData: 36, waveformData: 1188, config: 2340, init: 2344, render: 2348, quit: 2352,
  };
  const extension = {
    version: 0, setWindowElement: 4, setWindowGeometry: 8, getFrameState: 12, toggleFullscreen: 16, setBeatLock: 20,
  };
  // The beat lock's modes and the accent the Linux program uses by default.
  const beatModes = { own: 2, tempo: 0 };
  const beatAccent = 0.7;
  const frameStateSize = 24;
  const channelBytes = 576;
  // Level of detail 1..5 to module index.
  const moduleIndexForLod = [0, 1, 2, 0, 3, 4];
  const lodNames = ["", "Very low", "Low", "Normal", "High", "Very high"];
  const parentToken = 1;
  const keys = { escape: 27, space: 32, left: 37, right: 39, digit0: 48, f: 70, x: 88, c: 67, v: 86 };

  const ui = {
    canvas: document.getElementById("quavertix"),
    stage: document.getElementById("stage"),
    message: document.getElementById("message"),
    status: document.getElementById("status"),
    lod: document.getElementById("lod"),
    file: document.getElementById("file"),
    microphone: document.getElementById("microphone"),
    tab: document.getElementById("tab"),
    fullscreen: document.getElementById("fullscreen"),
    beat: document.getElementById("beat"),
    player: document.getElementById("player"),
    source: document.getElementById("source"),
  };

  const page = {
    ready: false,
    running: false,
    lod: 3,
    beat: "own",
    title: "Quavertix",
    frames: 0,
    starts: 0,
    lastEnergy: 0,
    sourceKind: "silence",
    paused: false,
    quitting: false,
    captureWaiters: [],
    // The energies of the frames while a file plays (the newest 20 000), and
    // when the sound started and first reached the dancer.
    energies: [],
    playingAt: null,
    firstSoundAt: null,
    soundAt: null,  // the latest frame with sound, from any source
    // When the module was ready and how long the last Init took (ms).
    timing: {},
  };
  window.quavertixPage = page;

  function showMessage(text, kind) {
    ui.message.textContent = text;
    ui.message.className = kind || "error";
    ui.message.hidden = !text;
  }

  function clearMessage() {
    showMessage("", "");
  }

  // ---- The module ------------------------------------------------------

  let M = null;
  let headerPtr = 0;
  let extensionPtr = 0;
  let recordPtr = 0;
  let frameStatePtr = 0;

  function u32(ptr) {
    return M.HEAPU32[ptr >> 2];
  }

  function call(fnPtr, ...args) {
    return M.functionTable().get(fnPtr)(...args);
  }

  function startModule(lod) {
    stopModule();
    const index = moduleIndexForLod[lod];
    const rec = call(u32(headerPtr + header.getModule), index);
    if (!rec) {
      showMessage("The plug-in has no module for level of detail " + lod + ".");
      return false;
    }
    M.HEAPU32[(rec + record.parentWindow) >> 2] = parentToken;
    M.HEAPU32[(rec + record.instance) >> 2] = 0;
    M.HEAP32[(rec + record.sampleRate) >> 2] = audio.context ? audio.context.sampleRate : 44100;
    M.HEAP32[(rec + record.channelCount) >> 2] = 2;
    M.HEAPU8.fill(0, rec + record.spectrumData, rec + record.spectrumData + 4 * channelBytes);
    // The window fills the stage; the two lowest levels choose their own
    // small windows, which the stage shows enlarged.
    const box = ui.stage.getBoundingClientRect();
    const side = Math.max(64, Math.round(Math.min(box.width, box.height)));
    call(u32(extensionPtr + extension.setWindowGeometry), 0, 0, side, side);
    const initStart = performance.now();
    const failed = call(u32(rec + record.init), rec) !== 0;
    page.timing.initMs = performance.now() - initStart;
    if (failed) {
      showMessage("The dancer could not start at level of detail " + lod + ".");
      return false;
    }
    recordPtr = rec;
    page.running = true;
    page.lod = lod;
    page.starts += 1;
    ui.lod.value = String(lod);
    updateAddress();
    return true;
  }

  // The address keeps the page's choices: ?lod=N&beat=own|tempo.
  function updateAddress() {
    const url = new URL(location.href);
    url.searchParams.set("lod", String(page.lod));
    url.searchParams.set("beat", page.beat);
    history.replaceState(null, "", url);
  }

  // The dance clock locked to the plug-in's own beat tracker ("own"), or
  // the plug-in's tempo estimate alone ("tempo").
  function setBeat(name) {
    if (!(name in beatModes)) name = "own";
    page.beat = name;
    ui.beat.value = name;
    call(u32(extensionPtr + extension.setBeatLock), beatModes[name], beatAccent);
    if (page.running) updateAddress();
  }

  function stopModule() {
    if (!page.running) return;
    page.running = false;
    const rec = recordPtr;
    recordPtr = 0;
    page.quitting = true;
    try {
      call(u32(rec + record.quit), rec);
    } finally {
      page.quitting = false;
    }
  }

  function frameState() {
    if (!frameStatePtr || !page.running) return null;
    if (!call(u32(extensionPtr + extension.getFrameState), frameStatePtr)) return null;
    const f = M.HEAPF32;
    const i = frameStatePtr >> 2;
    return {
      energy: f[i + 1], beatPosition: f[i + 2], tempoBin: f[i + 3], framesPerSecond: f[i + 4],
      beatLockMode: M.HEAP32[i + 5],
    };
  }

  // ---- Sound -------------------------------------------------------------

  const audio = {
    context: null,
    analysers: null,
    samples: null,
    analyser: null,
    mediaSource: null,
    stream: null,
    streamSource: null,
  };

  function ensureAudio() {
    if (audio.context) return audio.context;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      showMessage("This browser has no Web Audio: the dancer can only dance to silence here.");
      return null;
    }
    const context = new Context();
    audio.context = context;
    // Each side has its own analyser node; only its time-domain samples are
    // read, and the spectrum is computed here on the Linux program's scale.
    const splitter = context.createChannelSplitter(2);
    let fftSize = 2048;
    audio.analyser = new QuavertixSpectrum.SpectrumAnalyser(context.sampleRate);
    while (fftSize < audio.analyser.size) fftSize *= 2;
    audio.analysers = [0, 1].map((channel) => {
      const node = context.createAnalyser();
      node.fftSize = fftSize;
      splitter.connect(node, channel);
      return node;
    });
    audio.input = context.createGain();
    audio.input.channelCountMode = "explicit";
    audio.input.channelCount = 2;
    audio.input.channelInterpretation = "speakers";
    audio.input.connect(splitter);
    audio.samples = [new Float32Array(fftSize), new Float32Array(fftSize)];
    return context;
  }

  function releaseStream() {
    if (audio.streamSource) audio.streamSource.disconnect();
    audio.streamSource = null;
    if (audio.stream) audio.stream.getTracks().forEach((t) => t.stop());
    audio.stream = null;
  }

  function useFile(file) {
    if (!file) return;
    page.timing.fileChosen = performance.now();
    const context = ensureAudio();
    page.timing.audioReady = performance.now();
    releaseStream();
    if (context && !audio.mediaSource) {
      audio.mediaSource = context.createMediaElementSource(ui.player);
      audio.mediaSource.connect(context.destination);
      audio.mediaSource.connect(audio.input);
    }
    if (ui.player.dataset.url) URL.revokeObjectURL(ui.player.dataset.url);
    const url = URL.createObjectURL(file);
    ui.player.dataset.url = url;
    ui.player.dataset.name = file.name;
    ui.player.hidden = false;
    ui.player.src = url;
    page.playingAt = null;
    page.firstSoundAt = null;
    page.energies = [];
    page.sourceKind = "file";
    page.paused = false;
    ui.source.textContent = file.name;
    document.title = file.name + " \u2013 " + page.title;
    clearMessage();
    if (context && context.state === "suspended") context.resume();
    const playing = ui.player.play();
    if (playing) playing.catch(() => {});
  }

  ui.player.addEventListener("error", () => {
    if (!ui.player.dataset.url || !ui.player.error) return;
    const name = ui.player.dataset.name || "The file";
    showMessage("\u201c" + name + "\u201d cannot be played: this browser cannot decode it. Choose another file.");
    ui.source.textContent = "silence";
    page.sourceKind = "silence";
    document.title = page.title;
  });

  function useStream(stream, kind, label) {
    const context = ensureAudio();
    if (!context) return;
    ui.player.pause();
    releaseStream();
    audio.stream = stream;
    audio.streamSource = context.createMediaStreamSource(stream);
    audio.streamSource.connect(audio.input);
    page.sourceKind = kind;
    page.paused = false;
    ui.source.textContent = label;
    document.title = label + " \u2013 " + page.title;
    clearMessage();
    if (context.state === "suspended") context.resume();
    stream.getTracks().forEach((t) =>
      t.addEventListener("ended", () => {
        if (audio.stream !== stream) return;
        releaseStream();
        page.sourceKind = "silence";
        ui.source.textContent = "silence";
        document.title = page.title;
      })
    );
  }

  async function useMicrophone() {
    ensureAudio();
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      showMessage("This browser gives the page no microphone (pages need https or localhost for it).");
      return;
    }
    try {
      const stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
      useStream(stream, "microphone", "microphone");
    } catch (e) {
      if (e && (e.name === "NotAllowedError" || e.name === "SecurityError"))
        showMessage("The microphone was refused. Allow it for this page in the browser's site settings to dance to it.");
      else if (e && e.name === "NotFoundError") showMessage("No microphone was found.");
      else showMessage("The microphone cannot be used: " + (e && e.message ? e.message : e) + ".");
    }
  }

  async function useTab() {
    ensureAudio();
    if (!navigator.mediaDevices || !navigator.mediaDevices.getDisplayMedia) {
      showMessage("This browser cannot share a tab's sound with the page.");
      return;
    }
    try {
      const stream = await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true });
      stream.getVideoTracks().forEach((t) => t.stop());
      if (stream.getAudioTracks().length === 0) {
        stream.getTracks().forEach((t) => t.stop());
        showMessage("The shared tab gave no sound: share a tab again and tick \u201cShare tab audio\u201d.");
        return;
      }
      useStream(new MediaStream(stream.getAudioTracks()), "tab", "a shared tab");
    } catch (e) {
      if (e && e.name === "NotAllowedError") showMessage("Sharing was refused or cancelled.");
      else showMessage("A tab's sound cannot be shared: " + (e && e.message ? e.message : e) + ".");
    }
  }

  function togglePause() {
    if (page.sourceKind === "file") {
      if (ui.player.paused) {
        const p = ui.player.play();
        if (p) p.catch(() => {});
      } else {
        ui.player.pause();
      }
      return;
    }
    page.paused = !page.paused;
  }

  function seek(seconds) {
    if (page.sourceKind !== "file" || !Number.isFinite(ui.player.duration)) return;
    ui.player.currentTime = Math.min(Math.max(0, ui.player.currentTime + seconds), ui.player.duration);
  }

  // The spectrum and waveform bytes of this moment into the running record.
  function fillSampleArrays() {
    const spectrum = recordPtr + record.spectrumData;
    const waveform = recordPtr + record.waveformData;
    const silent = !audio.context || page.paused || page.sourceKind === "silence";
    if (silent) {
      M.HEAPU8.fill(0, spectrum, spectrum + 2 * channelBytes);
      M.HEAPU8.fill(0, waveform, waveform + 2 * channelBytes);
      page.lastEnergy = 0;
      return;
    }
    for (let channel = 0; channel < 2; ++channel) {
      audio.analysers[channel].getFloatTimeDomainData(audio.samples[channel]);
      audio.analyser.analyse(
        audio.samples[channel],
        M.HEAPU8.subarray(spectrum + channel * channelBytes, spectrum + (channel + 1) * channelBytes),
        M.HEAPU8.subarray(waveform + channel * channelBytes, waveform + (channel + 1) * channelBytes)
      );
    }
    page.lastEnergy = QuavertixSpectrum.spectrumEnergy(M.HEAPU8.subarray(spectrum, spectrum + channelBytes));
    if (page.lastEnergy > 0) page.soundAt = performance.now();
    if (page.sourceKind === "file" && !ui.player.paused) {
      if (page.energies.length >= 20000) page.energies.splice(0, 10000);
      page.energies.push(page.lastEnergy);
      if (page.lastEnergy > 0 && page.playingAt !== null && page.firstSoundAt === null) page.firstSoundAt = performance.now();
    }
  }

  // ---- Frames ------------------------------------------------------------

  let statusAt = 0;

  function frame(now) {
    requestAnimationFrame(frame);
    if (!page.running) return;
    const begun = performance.now();
    fillSampleArrays();
    const analysed = performance.now();
    call(u32(recordPtr + record.render), recordPtr);
    const rendered = performance.now();
    page.frames += 1;
    // Smoothed costs of a frame on the page's thread (ms): the spectrum and
    // Render (the plug-in's update and its GL calls, not the GPU's drawing).
    page.analyseMs = 0.95 * (page.analyseMs || 0) + 0.05 * (analysed - begun);
    page.renderMs = 0.95 * (page.renderMs || 0) + 0.05 * (rendered - analysed);
    // Read inside the frame: the drawing buffer is cleared once it is shown.
    if (page.captureWaiters.length) {
      const waiters = page.captureWaiters;
      page.captureWaiters = [];
      const url = ui.canvas.toDataURL("image/png");
      waiters.forEach((w) => w(url));
    }
    if (now - statusAt > 500) {
      statusAt = now;
      const s = frameState();
      const fps = s ? s.framesPerSecond.toFixed(0) : "-";
      page.framesPerSecond = s ? s.framesPerSecond : 0;
      page.beatLockMode = s ? s.beatLockMode : null;
      ui.status.textContent =
        "Level of detail " + page.lod + " (" + lodNames[page.lod] + ") \u00b7 " + fps + " frames a second \u00b7 energy " +
        page.lastEnergy.toFixed(2);
    }
  }

  // The canvas as it is after the next frame, as a PNG data address.
  page.capture = function () {
    return new Promise((resolve) => page.captureWaiters.push(resolve));
  };
  page.startLod = (lod) => startModule(lod);
  page.memoryBytes = () => (M ? M.HEAPU8.length : 0);

  // ---- Messages from the plug-in ----------------------------------------

  function onKey(parent, key, down) {
    if (!down) return;
    if (key > keys.digit0 && key <= keys.digit0 + 5) {
      const lod = key - keys.digit0;
      setTimeout(() => startModule(lod), 0);
    } else if (key === keys.f) {
      toggleFullscreen();
    } else if (key === keys.space || key === keys.c) {
      togglePause();
    } else if (key === keys.x) {
      if (page.sourceKind === "file") ui.player.play();
      page.paused = false;
    } else if (key === keys.v) {
      if (page.sourceKind === "file") {
        ui.player.pause();
        ui.player.currentTime = 0;
      }
    } else if (key === keys.left) {
      seek(-5);
    } else if (key === keys.right) {
      seek(5);
    }
  }

  function toggleFullscreen() {
    if (!page.running) return;
    call(u32(extensionPtr + extension.toggleFullscreen));
  }

  // The window's quit message: Escape asks to stop; the destruction of the
  // window inside the page's own Quit posts one too, which is ignored.
  function onQuit() {
    if (page.quitting || !page.running) return;
    const start = page.starts;
    setTimeout(() => {
      if (!page.running || page.starts !== start) return;
      stopModule();
      showMessage("Stopped. Press 1 to 5 or choose a level of detail to dance again.", "info");
    }, 0);
  }

  function onMessageBox(text, caption) {
    showMessage(caption + ": " + text, "info");
  }

  // ---- Start ------------------------------------------------------------

  function webGlAvailable() {
    try {
      const probe = document.createElement("canvas");
      return !!(probe.getContext("webgl2") || probe.getContext("webgl"));
    } catch (e) {
      return false;
    }
  }

  function onRuntimeReady() {
    page.timing.runtimeReady = performance.now();
    headerPtr = M._winampVisGetHeader();
    if (!headerPtr || M.HEAP32[(headerPtr + header.version) >> 2] !== 0x101) {
      showMessage("The plug-in's header is not one this page knows.");
      return;
    }
    extensionPtr = M._quavertixWebExtension();
    frameStatePtr = M._malloc(frameStateSize);
    page.title = M.UTF8ToString(u32(headerPtr + header.description));
    document.title = page.title;
    page.ready = true;
    const query = new URLSearchParams(location.search);
    setBeat(query.get("beat") || "own");
    const asked = parseInt(query.get("lod") || "3", 10);
    const lod = asked >= 1 && asked <= 5 ? asked : 3;
    if (startModule(lod)) requestAnimationFrame(frame);
  }

  function loadModule() {
    window.Module = {
      // The plug-in writes its start-up trace to standard output; the page keeps it off the console.
      print: () => {},
      printErr: (text) => console.warn(text),
      quavertixHost: { messageBox: onMessageBox, quit: onQuit, key: onKey },
      onRuntimeInitialized: () => {
        M = window.Module;
        onRuntimeReady();
      },
      onAbort: (what) => {
        page.running = false;
        showMessage("The dancer stopped with an internal error (" + what + "). Reload the page.");
      },
    };
    const script = document.createElement("script");
    script.src = "quavertix.js";
    script.onerror = () => showMessage("quavertix.js could not be loaded: serve this folder from a web server.");
    document.body.appendChild(script);
  }

  // While no module runs there is no window to take the keys: the page
  // takes 1 to 5 itself to start one again.
  window.addEventListener("keydown", (e) => {
    if (!page.ready || page.running || e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t && ["INPUT", "SELECT", "TEXTAREA", "AUDIO", "VIDEO"].indexOf(t.tagName) >= 0) return;
    const lod = parseInt(e.key, 10);
    if (lod >= 1 && lod <= 5) {
      e.preventDefault();
      clearMessage();
      startModule(lod);
    }
  });
  ui.lod.addEventListener("change", () => {
    const lod = parseInt(ui.lod.value, 10);
    if (page.ready) startModule(lod);
  });
  ui.beat.addEventListener("change", () => {
    if (page.ready) setBeat(ui.beat.value);
  });
  ui.file.addEventListener("change", () => useFile(ui.file.files[0]));
  ui.microphone.addEventListener("click", useMicrophone);
  ui.tab.addEventListener("click", useTab);
  ui.fullscreen.addEventListener("click", toggleFullscreen);
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    document.body.classList.remove("dropping");
    if (e.dataTransfer && e.dataTransfer.files.length) useFile(e.dataTransfer.files[0]);
  });
  ui.player.addEventListener("playing", () => {
    if (page.playingAt === null) page.playingAt = performance.now();
  });
  ui.player.addEventListener("play", () => {
    page.paused = false;
    if (audio.context && audio.context.state === "suspended") audio.context.resume();
  });

  ui.canvas.addEventListener("webglcontextlost", (e) => {
    e.preventDefault();
    showMessage("The browser took the dancer's graphics away (its WebGL context was lost). Reload the page.");
  });

  if (!webGlAvailable()) {
    showMessage(
      "This browser cannot draw the dancer: WebGL is not available. Turn on hardware acceleration or WebGL in the browser's settings, or try another browser."
    );
    ui.stage.classList.add("unavailable");
    return;
  }
  // Browsers do not hand a page opened as a file its WebAssembly.
  if (location.protocol === "file:") {
    showMessage(
      "Opened as a file, the page cannot load the dancer: serve this folder with a web server" +
        " (scripts/serve-web.sh, or python3 -m http.server in it) and open its address."
    );
    ui.stage.classList.add("unavailable");
    return;
  }
  if (typeof WebAssembly !== "object") {
    showMessage("This browser cannot run the dancer: it has no WebAssembly.");
    return;
  }
  loadModule();
})();
