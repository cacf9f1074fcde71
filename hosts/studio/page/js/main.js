// The studio page: gallery, preview and timeline, the form and the JSON kept in step,
// files, export, keyboard and undo.
import { call, json, downloadLink } from "./api.js";
import { History } from "./history.js";
import { buildForm, showMessage } from "./form.js";
import { PathOverlay } from "./path.js";
import { ShapeOverlay } from "./shapes.js";
import { thumbnail } from "./thumbnails.js";

const $ = (id) => document.getElementById(id);
const FPS = 30, DURATION = 10, WIDTH = 960, HEIGHT = 540;
const state = { description: null, preset: 0, t: 0, playing: false, seq: 0, busy: false, wanted: null, schema: null,
  posting: false, pending: null };
const history = new History();
let overlay, shapes;

// The description the engine is to show; while one is on its way only the newest waits.
// Resolves once the newest given has been answered.
async function applyEffect(commit) {
  const text = state.description ? JSON.stringify(state.description, null, 2) : "";
  if (commit && text) history.push(text);
  state.pending = text;
  if (state.posting) return;
  state.posting = true;
  document.body.dataset.posting = "1";
  while (state.pending !== null) {
    const body = state.pending;
    state.pending = null;
    const query = `/api/effect?duration=${DURATION}&fps=${FPS}&preset=${state.preset}`;
    const result = await json("POST", query, body);
    if (state.pending !== null) continue;
    showMessage($("form"), $("json-message"), result.ok ? "" : result.data.message);
    document.body.dataset.effectState = result.ok ? "accepted" : "refused";
    if (result.ok) showFrame(state.t);
  }
  state.posting = false;
  document.body.dataset.posting = "0";
}

function formChanged(commit, rebuild) {
  $("json").value = JSON.stringify(state.description, null, 2);
  shapes.show(state.description);
  if (rebuild) buildForm($("form"), state.description, state.schema, formChanged);
  applyEffect(commit);
}

function setDescription(description, commit, fromJson = false) {
  state.description = description;
  if (!fromJson) $("json").value = JSON.stringify(description, null, 2);
  buildForm($("form"), description, state.schema, formChanged);
  overlay.show(description.path?.keys);
  shapes.show(description);
  return applyEffect(commit);
}

// One frame in flight; while it renders only the newest wanted time is kept.
async function showFrame(t) {
  state.wanted = t;
  if (state.busy) return;
  state.busy = true;
  document.body.dataset.framing = "1";
  while (state.wanted !== null) {
    const at = state.wanted;
    state.wanted = null;
    const bg = $("background").value === "picture" ? `picture:${$("picture").value}` : $("background").value;
    const seq = ++state.seq;
    const response = await call("GET", `/api/frame?t=${at}&w=${WIDTH}&h=${HEIGHT}&bg=${encodeURIComponent(bg)}&seq=${seq}`);
    if (response.status === 200) {
      const url = URL.createObjectURL(await response.blob());
      const old = $("preview").src;
      $("preview").src = url;
      if (old.startsWith("blob:")) URL.revokeObjectURL(old);
      $("preview").dataset.time = at;
      $("preview").dataset.seq = seq;
      $("render-ms").textContent = `${Number(response.headers.get("X-Render-Ms")).toFixed(1)} ms`;
    }
  }
  state.busy = false;
  document.body.dataset.framing = "0";
}

function seek(t) {
  state.t = Math.min(DURATION, Math.max(0, Math.round(t * FPS) / FPS));
  $("scrubber").value = Math.round(state.t * FPS);
  $("time").textContent = `${state.t.toFixed(3)} s`;
  showFrame(state.t);
}

async function gallery() {
  const { data } = await json("GET", "/api/catalog");
  const nav = $("gallery");
  const thumbs = [];
  const section = (title) => { const h = document.createElement("h2"); h.textContent = title; nav.append(h); };
  section("Looks");
  for (const look of data.looks) {
    const button = document.createElement("button");
    button.textContent = look; button.dataset.look = look;
    button.title = "New from this look";
    thumbs.push([button, look]);
    button.addEventListener("click", async () => {
      nav.querySelectorAll("button").forEach((b) => b.classList.remove("chosen"));
      button.classList.add("chosen");
      const response = await call("GET", `/api/look/${look}`);
      state.preset = 0;
      setDescription(await response.json(), true);
    });
    nav.append(button);
  }
  section("Presets");
  for (const preset of data.presets) {
    const button = document.createElement("button");
    button.textContent = preset.name; button.dataset.preset = preset.index;
    thumbs.push([button, String(preset.index)]);
    button.addEventListener("click", () => {
      nav.querySelectorAll("button").forEach((b) => b.classList.remove("chosen"));
      button.classList.add("chosen");
      state.preset = preset.index; state.description = null;
      $("json").value = ""; $("form").replaceChildren();
      overlay.show(null); shapes.show(null);
      applyEffect(false);
    });
    nav.append(button);
  }
  // One after another, so the first frame of the preview is not kept waiting by all of them.
  (async () => { for (const [button, key] of thumbs) await thumbnail(button, key); })();
  const open = $("open-file");
  for (const file of data.files) open.append(new Option(file, file));
}

// Plays in real time: each display frame asks for the frame due by the clock (frames the
// engine cannot keep up with are skipped, as a player skips them), looping at the end.
function play() {
  state.playing = !state.playing;
  $("play").textContent = state.playing ? "⏸" : "▶";
  const startClock = performance.now(), startTime = state.t;
  const tick = (now) => {
    if (!state.playing) return;
    const due = (startTime + (now - startClock) / 1000) % DURATION;
    if (!state.busy && Math.round(due * FPS) !== Math.round(state.t * FPS)) seek(due);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

function wire() {
  shapes = new ShapeOverlay($("path-overlay"), $("shapes"), () => formChanged(true));
  overlay = new PathOverlay($("path-overlay"), $("path"), (keys) => {
    if (!state.description) return;
    state.description.path = { ...(state.description.path || {}), keys: keys.map((k) => [...k]) };
    overlay.show(keys);
    formChanged(true);
  });
  overlay.time = () => state.t;
  $("draw-path").addEventListener("click", () => {
    overlay.drawing = !overlay.drawing;
    $("draw-path").setAttribute("aria-pressed", String(overlay.drawing));
    overlay.show(state.description?.path?.keys);
  });
  $("clear-path").addEventListener("click", () => {
    if (!state.description?.path) return;
    delete state.description.path;
    overlay.show(null);
    formChanged(true);
  });
  $("play").addEventListener("click", play);
  $("step-back").addEventListener("click", () => seek(state.t - 1 / FPS));
  $("step-forward").addEventListener("click", () => seek(state.t + 1 / FPS));
  $("scrubber").max = DURATION * FPS;
  $("scrubber").addEventListener("input", () => seek($("scrubber").value / FPS));
  // The frame at the pointer while it moves over the scrubber.
  $("scrubber").addEventListener("pointermove", (event) => {
    const box = event.target.getBoundingClientRect();
    const t = ((event.clientX - box.left) / box.width) * DURATION;
    if (event.buttons === 0) showFrame(Math.min(DURATION, Math.max(0, Math.round(t * FPS) / FPS)));
  });
  $("scrubber").addEventListener("pointerleave", () => showFrame(state.t));
  $("background").addEventListener("change", () => {
    $("picture").hidden = $("background").value !== "picture";
    showFrame(state.t);
  });
  $("picture").addEventListener("change", () => showFrame(state.t));
  $("json").addEventListener("input", () => {
    let parsed;
    try { parsed = JSON.parse($("json").value); } catch (error) {
      showMessage($("form"), $("json-message"), `JSON: ${error.message}`);
      return;
    }
    setDescription(parsed, true, true);
  });
  const restore = (text) => { if (text) { $("json").value = text; setDescription(JSON.parse(text), false, true); } };
  $("undo").addEventListener("click", () => restore(history.undo()));
  $("redo").addEventListener("click", () => restore(history.redo()));
  $("save").addEventListener("click", async () => {
    const name = $("save-name").value;
    const result = await json("PUT", `/api/file?path=${encodeURIComponent(name)}`, $("json").value);
    $("status").textContent = result.ok ? `saved ${name}` : result.data.message;
    if (result.ok) $("file-name").textContent = name;
  });
  $("open-file").addEventListener("change", async () => {
    const name = $("open-file").value;
    if (!name) return;
    const response = await call("GET", `/api/file?path=${encodeURIComponent(name)}`);
    if (!response.ok) { $("status").textContent = (await response.json()).message; return; }
    $("save-name").value = name; $("file-name").textContent = name;
    setDescription(JSON.parse(await response.text()), true);
  });
  $("export").addEventListener("click", async () => {
    const body = JSON.stringify({ format: $("export-format").value, name: "export", width: 1280, height: 720,
      duration: Number($("export-seconds").value) });
    const result = await json("POST", "/api/export", body);
    if (!result.ok) { $("status").textContent = result.data.message; return; }
    $("export-link").hidden = true;
    const poll = async () => {
      const { data } = await json("GET", "/api/export");
      $("export-progress").max = data.total || 1;
      $("export-progress").value = data.done;
      if (data.state === "running") return setTimeout(poll, 200);
      $("status").textContent = data.state === "failed" ? data.message : `export ${data.state}`;
      if (data.state === "done") { $("export-link").href = downloadLink(data.file); $("export-link").hidden = false; }
    };
    poll();
  });
  $("export-cancel").addEventListener("click", () => json("DELETE", "/api/export"));
  document.addEventListener("keydown", (event) => {
    if (event.target.matches("textarea, input[type=number], input:not([type]), input[type=text]")) return;
    const keys = { " ": play, ArrowLeft: () => seek(state.t - 1 / FPS), ArrowRight: () => seek(state.t + 1 / FPS),
      Home: () => seek(0), End: () => seek(DURATION) };
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "z") {
      restore(event.shiftKey ? history.redo() : history.undo());
    } else if (keys[event.key]) {
      keys[event.key]();
    } else {
      return;
    }
    event.preventDefault();
  });
}

async function start() {
  state.schema = (await json("GET", "/api/schema")).data;
  wire();
  await gallery();
  document.querySelector("#gallery button[data-look]")?.click();
  seek(1);
}

start();
