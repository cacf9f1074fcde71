// The gallery's thumbnails: each shows its effect at 1.5 s, and moves while the pointer is
// over it (one frame asked for at a time, a tenth of a second of the effect apart).
import { call } from "./api.js";

async function load(img, key, t) {
  const response = await call("GET", `/api/thumbnail/${key}?t=${t.toFixed(3)}`);
  if (!response.ok) return;
  const old = img.src;
  img.src = URL.createObjectURL(await response.blob());
  if (old.startsWith("blob:")) URL.revokeObjectURL(old);
}

export function thumbnail(button, key) {
  const img = document.createElement("img");
  img.className = "thumb"; img.alt = "";
  button.prepend(img);
  let moving = false;
  const animate = async () => {
    let t = 0;
    while (moving) {
      await load(img, key, t);
      t = (t + 0.1) % 10;
    }
  };
  button.addEventListener("pointerenter", () => { moving = true; animate(); });
  button.addEventListener("pointerleave", () => { moving = false; load(img, key, 1.5); });
  return load(img, key, 1.5);
}
