// The description's emitter path drawn over the preview: a key per click at the current
// time while drawing is on (a click at a time that has a key moves it), keys dragged
// afterwards, the path shown as a line through its keys.
const SVG = "http://www.w3.org/2000/svg";

export class PathOverlay {
  constructor(svg, group, onChange) {
    this.svg = svg;
    this.group = group;
    this.onChange = onChange;
    this.drawing = false;
    this.keys = [];
    this.dragged = -1;
    svg.addEventListener("pointerdown", (event) => this.down(event));
    svg.addEventListener("pointermove", (event) => this.move(event));
    svg.addEventListener("pointerup", () => this.up());
  }

  position(event) {
    const box = this.svg.getBoundingClientRect();
    const x = (event.clientX - box.left) / box.width, y = (event.clientY - box.top) / box.height;
    return [Number(x.toFixed(4)), Number(y.toFixed(4))];
  }

  show(keys) {
    this.keys = keys ? keys.map((k) => [...k]) : [];
    this.group.replaceChildren();
    this.svg.classList.toggle("drawing", this.drawing);
    if (!this.keys.length) return;
    const line = document.createElementNS(SVG, "polyline");
    line.setAttribute("points", this.keys.map(([, x, y]) => `${x * 1600},${y * 900}`).join(" "));
    line.setAttribute("class", "path-line");
    this.group.append(line);
    this.keys.forEach(([t, x, y], i) => {
      const dot = document.createElementNS(SVG, "circle");
      dot.setAttribute("cx", x * 1600); dot.setAttribute("cy", y * 900); dot.setAttribute("r", 12);
      dot.setAttribute("class", "path-key"); dot.dataset.index = i;
      const title = document.createElementNS(SVG, "title"); title.textContent = `${t.toFixed(3)} s`;
      dot.append(title);
      this.group.append(dot);
    });
  }

  down(event) {
    if (event.target.classList.contains("path-key")) {
      this.dragged = Number(event.target.dataset.index);
      this.svg.setPointerCapture(event.pointerId);
      event.preventDefault();
    } else if (this.drawing) {
      const [x, y] = this.position(event);
      const t = this.time();
      const same = this.keys.findIndex((k) => Math.abs(k[0] - t) < 1e-9);
      if (same >= 0) this.keys[same] = [t, x, y];
      else this.keys.push([t, x, y]);
      this.keys.sort((a, b) => a[0] - b[0]);
      this.onChange(this.keys);
    }
  }

  move(event) {
    if (this.dragged < 0) return;
    const [x, y] = this.position(event);
    this.keys[this.dragged] = [this.keys[this.dragged][0], x, y];
    this.show(this.keys);
  }

  up() {
    if (this.dragged < 0) return;
    this.dragged = -1;
    this.onChange(this.keys);
  }
}
