// Colour over life: the stops [[u, "#rrggbb"], ...] as a bar, each stop with its place and
// a colour picker; stops are added and removed.
export function gradientEditor(stops, path, onChange) {
  const box = document.createElement("div");
  box.className = "gradient";
  const bar = document.createElement("div");
  bar.className = "gradient-bar";
  const paint = () => {
    bar.style.background = `linear-gradient(to right, ${stops.map(([u, c]) => `${c} ${u * 100}%`).join(", ")})`;
  };
  const list = document.createElement("div");
  const render = () => {
    list.replaceChildren();
    stops.forEach((stop, i) => {
      const row = document.createElement("div");
      row.className = "stop";
      const place = document.createElement("input");
      place.type = "number"; place.min = 0; place.max = 1; place.step = 0.01; place.value = stop[0];
      place.name = `${path}[${i}][0]`;
      const colour = document.createElement("input");
      colour.type = "color"; colour.value = stop[1]; colour.name = `${path}[${i}][1]`;
      const remove = document.createElement("button");
      remove.type = "button"; remove.textContent = "−"; remove.disabled = stops.length < 2;
      place.addEventListener("change", () => { stop[0] = Number(place.value); commit(); });
      colour.addEventListener("input", () => { stop[1] = colour.value; paint(); });
      colour.addEventListener("change", () => { stop[1] = colour.value; commit(); });
      remove.addEventListener("click", () => { stops.splice(i, 1); render(); commit(); });
      row.append(place, colour, remove);
      list.append(row);
    });
    paint();
  };
  const commit = () => {
    stops.sort((a, b) => a[0] - b[0]);
    render();
    onChange(stops);
  };
  const add = document.createElement("button");
  add.type = "button"; add.textContent = "+ stop";
  add.addEventListener("click", () => {
    const last = stops[stops.length - 1];
    stops.push([1, last ? last[1] : "#ffffff"]);
    if (stops.length > 1) stops[stops.length - 2][0] = Math.min(stops[stops.length - 2][0], 0.99);
    commit();
  });
  render();
  box.append(bar, list, add);
  return box;
}
