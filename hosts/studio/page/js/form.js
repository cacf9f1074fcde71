// Controls made from the JSON Schema: numbers as a field and a slider with the schema's
// range and their unit, colours as pickers, colour over life as a gradient, over-life
// curves as graphs, and the emitters as a list (add, duplicate, remove). Each control edits
// the description object and calls back; every field is named by its key path, so the
// engine's one-line message is shown at the field it names.
import { curveEditor } from "./curve.js";
import { gradientEditor } from "./gradient.js";

const UNITS = { direction: "°", spread: "°", rate: "/s", drag: "/s", inherit_velocity: "×", stretch: "s",
  max_particles: "", size_random: "", color_random: "" };

function numberField(path, label, value, schema, set) {
  const row = document.createElement("div");
  row.className = "field"; row.dataset.path = path;
  const name = document.createElement("label"); name.textContent = label;
  const slider = document.createElement("input");
  slider.type = "range"; slider.min = schema.minimum ?? 0; slider.max = schema.maximum ?? 100;
  slider.step = schema.type === "integer" ? 1 : (slider.max - slider.min) / 1000;
  slider.value = value; slider.name = path;
  const box = document.createElement("input");
  box.type = "number"; box.value = value; box.step = "any"; box.name = path + "#text";
  const unit = document.createElement("span"); unit.className = "unit"; unit.textContent = UNITS[label] ?? "";
  const message = document.createElement("p"); message.className = "message";
  slider.addEventListener("input", () => { box.value = slider.value; set(Number(slider.value), false); });
  slider.addEventListener("change", () => set(Number(slider.value), true));
  box.addEventListener("change", () => { slider.value = box.value; set(Number(box.value), true); });
  row.append(name, slider, box, unit, message);
  return row;
}

function plainRow(path, label, control) {
  const row = document.createElement("div");
  row.className = "field"; row.dataset.path = path;
  const name = document.createElement("label"); name.textContent = label;
  const message = document.createElement("p"); message.className = "message";
  row.append(name, control, document.createElement("span"), document.createElement("span"), message);
  return row;
}

function button(text, action) {
  const b = document.createElement("button");
  b.type = "button"; b.textContent = text;
  b.addEventListener("click", action);
  return b;
}

function numberRows(target, schema, prefix, changed) {
  const rows = [];
  for (const [key, field] of Object.entries(schema)) {
    const value = target[key] ?? field.default;
    // A slider over a range too wide to aim at (a seed) would only get in the way.
    const aimable = (field.maximum ?? 100) - (field.minimum ?? 0) <= 1e6;
    if ((field.type === "number" || field.type === "integer") && typeof value === "number" && aimable)
      rows.push(numberField(prefix + key, key, value, field, (v, commit) => { target[key] = v; changed(commit); }));
  }
  return rows;
}

export function buildForm(form, description, schema, changed) {
  form.replaceChildren();
  const top = document.createElement("fieldset");
  const title = document.createElement("legend"); title.textContent = "Effect";
  top.append(title, ...numberRows(description, schema.properties, "", changed));
  form.append(top);
  const emitterSchema = schema.$defs.emitter.properties;
  const emitters = description.emitters || [];
  emitters.forEach((emitter, e) => {
    const set = document.createElement("fieldset");
    set.dataset.emitter = e;
    const legend = document.createElement("legend"); legend.textContent = `Emitter ${e + 1} `;
    legend.append(
      button("duplicate", () => { emitters.splice(e + 1, 0, structuredClone(emitter)); changed(true, true); }),
      button("remove", () => { if (emitters.length > 1) { emitters.splice(e, 1); changed(true, true); } }));
    set.append(legend, ...numberRows(emitter, emitterSchema, `emitters[${e}].`, changed));
    for (const key of Object.keys(emitterSchema)) {
      const path = `emitters[${e}].${key}`;
      const value = emitter[key] ?? emitterSchema[key].default;
      if (key === "color" && typeof value === "string") {
        const picker = document.createElement("input"); picker.type = "color"; picker.value = value; picker.name = path;
        picker.addEventListener("change", () => { emitter[key] = picker.value; changed(true); });
        set.append(plainRow(path, key, picker));
      } else if (key === "color" && Array.isArray(value)) {
        const editor = gradientEditor(value.map((k) => [...k]), path, (stops) => { emitter[key] = stops.map((k) => [...k]); changed(true); });
        set.append(plainRow(path, key, editor));
      } else if ((key === "size" || key === "opacity") && Array.isArray(value)) {
        const max = key === "opacity" ? 1 : Math.max(0.05, ...value.map((k) => k[1])) * 2;
        const editor = curveEditor(value.map((k) => [...k]), max, (keys) => { emitter[key] = keys; changed(true); });
        editor.dataset.name = path;
        set.append(plainRow(path, key, editor));
      }
    }
    form.append(set);
  });
  if (emitters.length < 8)
    form.append(button("+ emitter", () => { emitters.push({ rate: 50, life: [1, 2], speed: [0.1, 0.3] }); changed(true, true); }));
}

// Puts the engine's message at the field whose key path it names; the closest enclosing
// path when that field has no control; else under the JSON.
export function showMessage(form, fallback, message) {
  form.querySelectorAll(".message").forEach((p) => (p.textContent = ""));
  fallback.textContent = "";
  if (!message) return;
  const named = message.match(/^(?:line \d+, column \d+: )?([A-Za-z_\[\]0-9.]+):/);
  let path = named ? named[1] : "";
  while (path) {
    const row = form.querySelector(`.field[data-path="${CSS.escape(path)}"]`);
    if (row) { row.querySelector(".message").textContent = message; return; }
    path = path.replace(/(\.[A-Za-z_0-9]+|\[\d+\])$/, "");
    if (!/[.\[]/.test(path)) break;
  }
  fallback.textContent = message;
}
