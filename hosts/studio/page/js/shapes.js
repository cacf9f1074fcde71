// Each emitter's shape drawn over the preview where it stands (the origin plus its
// offset), in the engine's units: positions are fractions of the canvas, lengths canvas
// heights. Dragging a shape moves its emitter's offset.
const SVG = "http://www.w3.org/2000/svg";
const W = 1600, H = 900; // the overlay's view box: the canvas at 16:9

function element(name, attributes) {
  const e = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, value);
  return e;
}

function outline(shape, x, y) {
  const kind = Object.keys(shape || { point: {} })[0];
  const params = (shape || {})[kind] || {};
  if (kind === "line") {
    const [dx, dy] = params.to || [0, 0];
    return element("line", { x1: x * W, y1: y * H, x2: (x + dx) * W, y2: (y + dy) * H });
  }
  if (kind === "rect" || kind === "image") {
    const [w, h] = params.size || [0.5, 0.5];
    return element("rect", { x: x * W - (w * H) / 2, y: y * H - (h * H) / 2, width: w * H, height: h * H });
  }
  if (kind === "circle") return element("circle", { cx: x * W, cy: y * H, r: (params.radius ?? 0.1) * H });
  return element("circle", { cx: x * W, cy: y * H, r: 10 });
}

export class ShapeOverlay {
  constructor(svg, group, onChange) {
    this.svg = svg;
    this.group = group;
    this.onChange = onChange;
    this.drag = null;
    svg.addEventListener("pointermove", (event) => this.move(event));
    svg.addEventListener("pointerup", () => this.up());
  }

  show(description) {
    this.description = description;
    this.group.replaceChildren();
    if (!description) return;
    const [ox, oy] = description.origin || [0.5, 0.5];
    (description.emitters || []).forEach((emitter, e) => {
      const [dx, dy] = emitter.offset || [0, 0];
      const shape = outline(emitter.shape, ox + dx, oy + dy);
      shape.setAttribute("class", "emitter-shape");
      shape.dataset.emitter = e;
      shape.addEventListener("pointerdown", (event) => {
        if (this.svg.classList.contains("drawing")) return;
        this.drag = { e, start: this.position(event), offset: [dx, dy] };
        this.svg.setPointerCapture(event.pointerId);
        event.stopPropagation();
      });
      this.group.append(shape);
    });
  }

  position(event) {
    const box = this.svg.getBoundingClientRect();
    return [(event.clientX - box.left) / box.width, (event.clientY - box.top) / box.height];
  }

  move(event) {
    if (!this.drag) return;
    const [x, y] = this.position(event);
    const emitter = this.description.emitters[this.drag.e];
    emitter.offset = [Number((this.drag.offset[0] + x - this.drag.start[0]).toFixed(4)),
      Number((this.drag.offset[1] + y - this.drag.start[1]).toFixed(4))];
    this.show(this.description);
  }

  up() {
    if (!this.drag) return;
    this.drag = null;
    this.onChange();
  }
}
