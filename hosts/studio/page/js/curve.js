// A small graph of an over-life curve's keys [[u, value], ...]: points dragged with the
// pointer; u stays between its neighbours, the value within [0, max].
export function curveEditor(keys, max, onChange) {
  const canvas = document.createElement("canvas");
  canvas.width = 200; canvas.height = 80; canvas.className = "curve";
  const toX = (u) => 6 + u * (canvas.width - 12);
  const toY = (v) => canvas.height - 6 - (v / max) * (canvas.height - 12);
  const draw = () => {
    const g = canvas.getContext("2d");
    g.clearRect(0, 0, canvas.width, canvas.height);
    g.strokeStyle = "#e0a030"; g.beginPath();
    keys.forEach(([u, v], i) => (i ? g.lineTo(toX(u), toY(v)) : g.moveTo(toX(u), toY(v))));
    g.stroke();
    g.fillStyle = "#fff";
    keys.forEach(([u, v]) => g.fillRect(toX(u) - 3, toY(v) - 3, 6, 6));
  };
  let dragged = -1;
  const at = (event) => {
    const box = canvas.getBoundingClientRect();
    const u = ((event.clientX - box.left) * (canvas.width / box.width) - 6) / (canvas.width - 12);
    const v = ((canvas.height - 6 - (event.clientY - box.top) * (canvas.height / box.height)) / (canvas.height - 12)) * max;
    return [u, v];
  };
  canvas.addEventListener("pointerdown", (event) => {
    const [u, v] = at(event);
    let best = Infinity;
    keys.forEach(([ku, kv], i) => {
      const d = Math.hypot((ku - u) * canvas.width, ((kv - v) / max) * canvas.height);
      if (d < best) { best = d; dragged = i; }
    });
    if (best > 12) dragged = -1;
    else canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (dragged < 0) return;
    let [u, v] = at(event);
    const low = dragged ? keys[dragged - 1][0] : 0, high = dragged < keys.length - 1 ? keys[dragged + 1][0] : 1;
    u = dragged === 0 ? 0 : dragged === keys.length - 1 ? 1 : Math.min(high, Math.max(low, u));
    v = Math.min(max, Math.max(0, v));
    keys[dragged] = [Number(u.toFixed(3)), Number(v.toFixed(4))];
    draw();
  });
  canvas.addEventListener("pointerup", () => { if (dragged >= 0) onChange(keys); dragged = -1; });
  draw();
  return canvas;
}
